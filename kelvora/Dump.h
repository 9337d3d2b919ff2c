//===- kelvora/Dump.h - Everything a document file holds, decoded ---------===//
///
/// \file
/// `kelvora dump` reads a document without making its parts (so it works
/// for documents whose part modules are not installed) and shows every
/// storage unit: its references (number, the unit they resolve to, strong
/// or weak), its properties and each value's type, size and contents
/// decoded where the form is known: texts, numbers and booleans, reference
/// lists and single references resolved to their units, frame shapes, the
/// window list with window names, sizes and frame names, and the colour-box
/// part's part info as colour and flag. Values of unknown form are shown as
/// hexadecimal bytes. Each unit says what it is when that can be told: a
/// part of some kind, a frame (by name when a window names it, or by the
/// name an embedded frame keeps), the windows. An embedded frame's reference
/// to its containing frame says which frame that is, so the dump shows the
/// tree of frames.
///
/// The text form is indented "key: value" lines; every string is written in
/// double quotes with JSON escapes, so a name from a file never breaks a
/// line, and a key read from the file that is not a plain word is quoted
/// too. The JSON form is the same tree as one JSON object, valid JSON
/// whatever the file holds: control characters (C0, DEL, C1) are written
/// as \u escapes, and each byte XX that is not part of valid UTF-8 as the
/// lone surrogate \udcXX (0x80 <= XX <= 0xff), which valid UTF-8 never
/// holds, so a reader gets the stored bytes back exactly by turning each
/// U+DC80 .. U+DCFF back into its byte.
///
/// The document is read a batch of units at a time (DocumentUnits): a first
/// pass checks it whole, as opening it would, and notes what each unit is
/// (parts' kinds, frames and their names, parts' contents) in UnitNotes,
/// which keep them in a temporary file beyond a small cache; then each unit
/// is decoded and written as it is read, its references read from the file
/// one at a time, the window list a window and a frame at a time. What the
/// dump holds at once is a batch of units without their references: it
/// does not grow with the number of frames, windows or units, nor with the
/// length of names, only with the size of the values of a batch's units
/// (each at most kMaxStoredValueBytes).
///
//===----------------------------------------------------------------------===//
#pragma once

#include <ostream>
#include <string>

enum class DumpForm { kText, kJSON };

/// Writes the dump of the document at `path` to `out`. Raises what
/// LoadDocument raises for a file that is not a readable document, before
/// anything is written.
void DumpDocument(const std::string& path, DumpForm form, std::ostream& out);
