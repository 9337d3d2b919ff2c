//===- kelvora/Summary.h - The state of a document, as the user reads it --===//
///
/// \file
/// The summary names the document, the part's kind and colour, each window,
/// and for each frame shown: its window, whether it is a root frame or where
/// it is placed, its size, colour, view type and presentation, the part's
/// activation flags for it, and finally the owner of the selection focus.
///
///   document: demo.kvd
///   part: Torvo:Kind:Tovel, colour #26A9F3, 3 display frames
///   window main: 320x240, active
///   frame main: window main, root, 320x240, colour #26A9F3, view Kelvora:ViewAs:Frame,
///     presentation TovelPart:Presentation:Normal, active no, needs-activating no
///   frame left: window main, placed at 20,40, 120x100, colour ..., active yes, ...
///   selection focus: left
///
/// (each frame on one line). A frame of a part of another kind shows the
/// part's kind where a colour-box frame shows its colour, and no flags:
///
///   frame main: window main, root, 320x240, part Kelvora:Example:Flash,
///     view Kelvora:ViewAs:Frame, presentation unset
///
//===----------------------------------------------------------------------===//
#pragma once

#include "Log.h"

class Draft;
class Session;

void WriteSummary(Session& session, Draft& draft, const Log& log);
