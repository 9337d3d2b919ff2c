//===- kelvora/Dump.cpp - Everything a document file holds, decoded -------===//
//
// Each unit in turn is decoded into a small tree of plain nodes, which is
// written as text or JSON and dropped before the next: both forms show the
// same facts in the same order. The lists that grow with the document (a
// unit's references, reference lists, the windows and their frames) are
// streams, whose items are made one at a time as they are written.
//
//===----------------------------------------------------------------------===//

#include "Dump.h"

#include "NamedFrames.h"
#include "PartState.h"
#include "STvlPrt.h"

#include "framework/DocumentForm.h"
#include "framework/storage/DocumentFile.h"
#include "framework/storage/UnitContent.h"
#include "framework/storage/UnitNotes.h"
#include "kvl/KVLStdProps.h"
#include "support/Text.h"

#include <algorithm>
#include <cassert>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <sstream>
#include <variant>

namespace {

//===-- A tree of plain values ---------------------------------------------===//

struct Node;
using Fields = std::vector<std::pair<std::string, Node>>;
using Items = std::vector<Node>;
struct ItemStream;
using Stream = std::shared_ptr<const ItemStream>;

struct Node {
  std::variant<bool, std::int64_t, std::string, Items, Fields, Stream> value;
};

/// A list whose items are made one at a time as it is written, for the
/// lists that grow with the document (a unit's references, a frame list, a
/// window's frames): what is held at once is one item.
struct ItemStream {
  std::function<void(const std::function<void(const Node&)>&)> each;
};

Node text(std::string s) { return {std::move(s)}; }
// The 64-bit signed value holds any 32-bit unsigned word unchanged: 0xFFFFFFFF is shown as
// 4294967295, not -1.
Node number(std::int64_t n) { return {n}; }
Node flag(bool b) { return {b}; }

/// Calls `each` with every item of the list `node` (Items or ItemStream).
void forEachItem(const Node& node, const std::function<void(const Node&)>& each) {
  if (const Items* items = std::get_if<Items>(&node.value))
    std::for_each(items->begin(), items->end(), each);
  else
    std::get<Stream>(node.value)->each(each);
}

bool isList(const Node& node) {
  return std::holds_alternative<Items>(node.value) ||
         std::holds_alternative<Stream>(node.value);
}

/// The items `each` gives, made one at a time as the list is written.
template <class Each> Node streamOf(Each each) {
  return {std::make_shared<const ItemStream>(ItemStream{std::move(each)})};
}

/// `s` as a JSON string. Bytes that are not part of valid UTF-8 are
/// written \udcXX for the byte XX (0x80 .. 0xff): valid UTF-8 never holds
/// those lone surrogates, so the escape is undone exactly. Control
/// characters (C0, DEL and C1) are escaped too, so no string carries one to
/// a terminal.
std::string quoted(std::string_view s) {
  std::string out = "\"";
  for (std::size_t at = 0; at < s.size();) {
    const auto c = static_cast<unsigned char>(s[at]);
    const std::size_t length = Utf8SequenceLength(s.substr(at));
    char escape[8];
    if (length == 0) {
      std::snprintf(escape, sizeof escape, "\\udc%02x", c);
      out += escape;
      ++at;
    } else if (c == 0xC2 && static_cast<unsigned char>(s[at + 1]) <= 0x9F) { // C1, U+0080..
      std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned char>(s[at + 1]));
      out += escape;
      at += 2;
    } else if (c < 0x20 || c == 0x7F) {
      std::snprintf(escape, sizeof escape, "\\u%04x", c);
      out += escape;
      ++at;
    } else {
      if (c == '"' || c == '\\')
        out += '\\';
      out.append(s.substr(at, length));
      at += length;
    }
  }
  return out + "\"";
}

// Call this for a scalar only: for a list or for fields the last std::get throws
// std::bad_variant_access.
std::string scalarText(const Node& node) {
  if (const bool* b = std::get_if<bool>(&node.value))
    return *b ? "true" : "false";
  if (const std::int64_t* n = std::get_if<std::int64_t>(&node.value))
    return std::to_string(*n);
  return quoted(std::get<std::string>(node.value));
}

bool isScalar(const Node& node) {
  return !isList(node) && !std::holds_alternative<Fields>(node.value);
}

void writeJSON(const Node& node, std::ostream& out) {
  if (isScalar(node)) {
    out << scalarText(node);
  } else if (isList(node)) {
    out << '[';
    std::string_view separator = "";
    forEachItem(node, [&](const Node& item) {
      out << separator;
      writeJSON(item, out);
      separator = ",";
    });
    out << ']';
  } else {
    const Fields& fields = std::get<Fields>(node.value);
    out << '{';
    for (std::size_t i = 0; i < fields.size(); ++i) {
      out << (i ? "," : "") << quoted(fields[i].first) << ':';
      writeJSON(fields[i].second, out);
    }
    out << '}';
  }
}

void writeText(const Fields& fields, const std::string& indent, std::ostream& out,
               std::string_view firstIndent);

/// An item of a list: "- " before its first line, its other lines indented.
void writeTextItem(const Node& item, const std::string& indent, std::ostream& out) {
  if (isScalar(item)) {
    out << indent << "- " << scalarText(item) << '\n';
    return;
  }
  if (isList(item)) {
    out << indent << "-\n";
    forEachItem(item, [&](const Node& inner) { writeTextItem(inner, indent + "  ", out); });
    return;
  }
  const Fields& fields = std::get<Fields>(item.value);
  assert(!fields.empty() && "every record the dump makes has a field");
  writeText(fields, indent + "  ", out, indent + "- ");
}

/// A key as the text form shows it: bare when it is a plain word (every key
/// the dump names itself), else quoted, as a key read from the file may
/// hold anything.
std::string keyText(const std::string& key) {
  const bool plain = !key.empty() && std::all_of(key.begin(), key.end(), [](unsigned char c) {
    return std::isalnum(c) || c == '_';
  });
  return plain ? key : quoted(key);
}

/// The fields as "key: value" lines at `indent`, the first line of all at
/// `firstIndent` (where a list item puts its "- ").
void writeText(const Fields& fields, const std::string& indent, std::ostream& out,
               std::string_view firstIndent) {
  for (const auto& [name, node] : fields) {
    out << (&name == &fields.front().first ? firstIndent : indent);
    const std::string key = keyText(name);
    if (isScalar(node)) {
      out << key << ": " << scalarText(node) << '\n';
    } else if (isList(node)) {
      // Whether a streamed list is empty is known once it has been read.
      out << key << ":";
      bool empty = true;
      forEachItem(node, [&](const Node& item) {
        out << (empty ? "\n" : "");
        empty = false;
        writeTextItem(item, indent + "  ", out);
      });
      out << (empty ? " []\n" : "");
    } else {
      out << key << ":\n";
      writeText(std::get<Fields>(node.value), indent + "  ", out, indent + "  ");
    }
  }
}

void writeText(const Fields& fields, const std::string& indent, std::ostream& out) {
  writeText(fields, indent, out, indent);
}

//===-- Reading values -----------------------------------------------------===//

std::span<const std::byte> bytesOf(const ValueBytes& data) { return {data.data(), data.size()}; }

// The length is passed explicitly, so zero bytes inside the value are kept.
std::string asString(const ValueBytes& data) {
  return std::string(reinterpret_cast<const char*>(data.data()), data.size());
}

// Two digits per byte, high half first: the byte 0x1F gives "1f". Bytes before `from` are skipped,
// which lets a caller show just the tail of a value.
std::string hexOf(const ValueBytes& data, std::size_t from = 0) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (std::size_t i = from; i < data.size(); ++i) {
    auto byte = std::to_integer<unsigned>(data.data()[i]);
    out += digits[byte >> 4];
    out += digits[byte & 0xF];
  }
  return out;
}

// Reads four bytes without checking the size, so the caller must make sure that at + 4 does not
// pass the end. The bytes 01 02 00 00 give 0x0201, which is 513.
std::uint32_t wordAt(const ValueBytes& data, std::size_t at) {
  std::uint32_t word = 0;
  for (int i = 3; i >= 0; --i) // least significant byte first
    word = (word << 8) | std::to_integer<std::uint32_t>(data.data()[at + i]);
  return word;
}

const UnitValue* findValue(const UnitContent& unit, const std::string& property,
                             const std::string& type) {
  for (const UnitProperty& p : unit.properties)
    if (p.name == property)
      for (const UnitValue& v : p.values)
        if (v.type == type)
          return &v;
  return nullptr;
}

/// Knows the document's units and says what each one is. What it learns
/// of them in its first pass is kept in UnitNotes, not in memory.
class Decoder {
public:
  /// Reads the document once to learn what its units are: parts' kinds,
  /// frames, the frame names its window list gives, the units that are
  /// parts' contents.
  Decoder(DocumentUnits& units, const std::string& path) : fUnits(units), fNotes(path, kNotes) {
    fUnits.ForEachUnit(
        [this](KVLID id, const UnitContent& content) {
          const AtHand current(*this, id, content);
          noteWhatIs(id, content);
        },
        kReferences);
    if (std::optional<KVLID> id = windowsEntry())
      if (std::optional<UnitContent> windows = fUnits.ReadUnit(*id, kReferences)) {
        fWindowsUnit = id;
        const AtHand current(*this, *id, *windows);
        nameFramesFromWindows(*id);
      }
  }

  /// What the dump shows before the units.
  Fields Heading(const std::string& path) const {
    Fields draft;
    for (const auto& [key, value] : fUnits.Meta())
      draft.emplace_back(key, text(value));
    return {{"document", text(path)},
            {"format", number(fUnits.FormatVersion())},
            {"draft", Node{std::move(draft)}}};
  }

  /// Calls `each` with every unit's node in ID order, one at a time.
  template <typename Each> void ForEachUnit(Each each) {
    fUnits.ForEachUnit(
        [&](KVLID id, const UnitContent& content) {
          const AtHand current(*this, id, content);
          each(Unit(id));
        },
        kReferences);
  }

private:
  /// A unit may hold as many references as the document has frames: they
  /// are read from the file as each is written.
  static constexpr DocumentUnits::References kReferences =
      DocumentUnits::References::kLeftInTheFile;

  /// What is noted of a unit; a field keeps the first text noted.
  enum Note { kPartKind, kFrameName, kIsFrame, kContentsOf, kNotes };

  /// Makes a unit the one at hand while it is decoded.
  class AtHand {
  public:
    AtHand(Decoder& decoder, KVLID id, const UnitContent& content) : fDecoder(decoder) {
      fDecoder.fAtHand = {id, &content};
    }
    ~AtHand() { fDecoder.fAtHand = {kKVLNULLID, nullptr}; }
    AtHand(const AtHand&) = delete;
    AtHand& operator=(const AtHand&) = delete;

  private:
    Decoder& fDecoder;
  };

  /// The unit being decoded: the dump looks into no other unit's content.
  const UnitContent& contentOf(KVLID id) const {
    assert(id == fAtHand.first && fAtHand.second && "only the unit at hand is read");
    return *fAtHand.second;
  }

  /// The unit the windows entry names, when it is an ID.
  std::optional<KVLID> windowsEntry() const {
    auto entry = fUnits.Meta().find(kWindowsKey);
    return entry != fUnits.Meta().end() ? ParseDecimalID(entry->second) : std::nullopt;
  }

  /// Notes of the unit at hand what other units' lines say of it.
  void noteWhatIs(KVLID id, const UnitContent& content) {
    if (const UnitValue* kind = findValue(content, kPropPartKind, kKVLISOString))
      fNotes.NoteOnce(id, kPartKind, asString(kind->data));
    if (findValue(content, kPropFrameShape, kKVLISOString))
      fNotes.NoteOnce(id, kIsFrame, "");
    // An embedded frame keeps the name the host gave it; the window list
    // names the others.
    if (const UnitValue* name = findValue(content, kPropHostFrameName, kKVLISOString))
      fNotes.NoteOnce(id, kFrameName, asString(name->data));
    noteContentsOf(id);
  }

  /// The unit a reference number of `unit` resolves to, if valid.
  std::optional<HeldRef> resolve(KVLID unit, KVLStorageUnitRef ref) {
    std::optional<HeldRef> found = fUnits.FindReference(unit, ref);
    if (!found || found->target == kKVLNULLID)
      return std::nullopt;
    return found;
  }

  /// Notes the names the window list gives its frames, a window at a time.
  void nameFramesFromWindows(KVLID windowsUnit) {
    const UnitValue* list =
        findValue(contentOf(windowsUnit), kPropWindows, kWindowListType);
    if (!list)
      return;
    WindowListCursor cursor(bytesOf(list->data));
    StoredWindow window;
    while (cursor.NextWindow(window)) {
      if (std::optional<HeldRef> root = resolve(windowsUnit, window.rootFrame))
        fNotes.NoteOnce(root->target, kFrameName, window.rootName);
      for (StoredPlacement placed; cursor.NextPlacement(placed);)
        if (std::optional<HeldRef> frame = resolve(windowsUnit, placed.frame))
          fNotes.NoteOnce(frame->target, kFrameName, placed.name);
    }
  }

  /// Notes the unit a part's main value refers to as that part's contents.
  void noteContentsOf(KVLID part) {
    std::optional<std::string> kind = partKindOf(part);
    const UnitValue* main =
        kind ? findValue(contentOf(part), kKVLPropContents, *kind) : nullptr;
    if (!main || main->data.size() != 4)
      return;
    if (std::optional<HeldRef> contents = resolve(part, wordAt(main->data, 0)))
      fNotes.NoteOnce(contents->target, kContentsOf, *kind);
  }

  /// The kind of the part `unit` is, when it holds one.
  std::optional<std::string> partKindOf(KVLID unit) {
    return std::move(fNotes.NotesOf(unit)[kPartKind]);
  }

  /// The kind of the part whose frame `unit` is.
  std::optional<std::string> framePartKind(KVLID unit) {
    const UnitValue* part = findValue(contentOf(unit), kPropFramePart, kTypeStrongRef);
    if (!part || part->data.size() != 4)
      return std::nullopt;
    std::optional<HeldRef> target = resolve(unit, wordAt(part->data, 0));
    return target ? partKindOf(target->target) : std::nullopt;
  }

  /// What `unit` is, in a few words; "" when that cannot be told.
  std::string whatIs(KVLID unit) {
    std::vector<std::optional<std::string>> notes = fNotes.NotesOf(unit);
    if (notes[kPartKind])
      return "part " + *notes[kPartKind];
    if (notes[kFrameName])
      return "frame " + *notes[kFrameName];
    if (notes[kIsFrame])
      return "frame";
    if (notes[kContentsOf])
      return "contents of a part " + *notes[kContentsOf];
    if (unit == fWindowsUnit)
      return "windows";
    return "";
  }

  Node Reference(KVLID unit, KVLStorageUnitRef ref) {
    return Reference(ref, fUnits.FindReference(unit, ref));
  }

  /// Reference `ref` of a unit, which holds `held` under it.
  Node Reference(KVLStorageUnitRef ref, const std::optional<HeldRef>& held) {
    Fields fields{{"ref", number(ref)}};
    if (!held) {
      fields.emplace_back("target", text("none: the unit holds no such reference"));
      return {std::move(fields)};
    }
    fields.emplace_back("target", number(held->target));
    fields.emplace_back("strength", text(held->strong ? "strong" : "weak"));
    if (held->target == kKVLNULLID)
      fields.emplace_back("is", text("dropped"));
    else if (std::string is = whatIs(held->target); !is.empty())
      fields.emplace_back("is", text(is));
    return {std::move(fields)};
  }

  Node Unit(KVLID id) {
    const UnitContent& content = contentOf(id);
    Fields fields{{"id", number(id)}};
    if (std::string is = whatIs(id); !is.empty())
      fields.emplace_back("is", text(is));
    fields.emplace_back("references", streamOf([this, id](const auto& each) {
                          fUnits.ForEachReference(id,
                                                  [&](KVLStorageUnitRef ref, const HeldRef& held) {
                                                    each(Reference(ref, held));
                                                  });
                        }));
    // A value's node may hold a text twice its size: one is made at a time.
    fields.emplace_back(
        "properties", streamOf([this, id, &content](const auto& each) {
          for (const UnitProperty& property : content.properties)
            each(Node{Fields{{"name", text(property.name.str())},
                             {"values", streamOf([this, id, &property](const auto& value) {
                                for (const UnitValue& held : property.values)
                                  value(Value(id, property.name.str(), held));
                              })}}});
        }));
    return {std::move(fields)};
  }

  Node Value(KVLID unit, const std::string& property, const UnitValue& value) {
    Fields fields{{"type", text(value.type.str())},
                  {"size", number(static_cast<std::int64_t>(value.data.size()))}};
    decodeInto(fields, unit, property, value);
    return {std::move(fields)};
  }

  void decodeInto(Fields& fields, KVLID unit, const std::string& property, const UnitValue& value) {
    const ValueBytes& data = value.data;
    if (value.type == kKVLISOString) {
      fields.emplace_back("text", text(asString(data)));
      if (property == kPropFrameShape)
        if (std::optional<RECTL> box = ParseShape(asString(data)))
          fields.emplace_back("shape", Node{Fields{{"left", number(box->xLeft)},
                                                   {"bottom", number(box->yBottom)},
                                                   {"right", number(box->xRight)},
                                                   {"top", number(box->yTop)}}});
    } else if (value.type == kTypeBoolean && data.size() == 4) {
      fields.emplace_back("boolean", flag(wordAt(data, 0) != 0));
    } else if (value.type == kKVLULong && data.size() == 4) {
      fields.emplace_back("number", number(wordAt(data, 0)));
    } else if (value.type == kKVLIDs) {
      fields.emplace_back("references", streamOf([this, unit, &data](const auto& each) {
                            for (std::size_t at = 0; at + 4 <= data.size(); at += 4)
                              each(Reference(unit, wordAt(data, at)));
                          }));
      if (data.size() % 4)
        fields.emplace_back("rest", text(hexOf(data, data.size() - data.size() % 4)));
    } else if ((value.type == kTypeStrongRef || isPartContents(unit, property, value)) &&
               data.size() == 4) {
      fields.emplace_back("reference", Reference(unit, wordAt(data, 0)));
    } else if (value.type == kWindowListType) {
      fields.emplace_back("windows", Windows(unit, data));
    } else if (value.type == kKVLPartInfoType && framePartKind(unit) == kTovelKind &&
               DecodeStoredPartInfo(asString(data))) {
      DecodedFrameState state = *DecodeStoredPartInfo(asString(data));
      fields.emplace_back("colour", text(FormatColour(state.colour)));
      fields.emplace_back("needs_activating", flag(state.needsActivating));
    } else {
      fields.emplace_back("hex", text(hexOf(data)));
    }
  }

  /// A part's main value: its contents property holds a reference under a
  /// value type that is the part's own kind.
  bool isPartContents(KVLID unit, const std::string& property, const UnitValue& value) {
    return property == kKVLPropContents && partKindOf(unit) == value.type.str();
  }

  /// The window list, read a window and a placement at a time as it is
  /// written: only whole windows, as opening reads them.
  Node Windows(KVLID unit, const ValueBytes& data) {
    return streamOf([this, unit, &data](const auto& each) {
      WindowListCursor cursor(bytesOf(data));
      StoredWindow window;
      while (cursor.NextWindow(window))
        each(Window(unit, window, cursor));
      if (cursor.Fault() != WindowListReading::Fault::kNone)
        each(text("the rest of the list is damaged"));
    });
  }

  /// A window whose placements `cursor` gives as they are written.
  Node Window(KVLID unit, const StoredWindow& window, WindowListCursor& cursor) {
    Node placed = streamOf([this, unit, &cursor](const auto& each) {
      for (StoredPlacement placement; cursor.NextPlacement(placement);)
        each(Node{Fields{{"name", text(placement.name)},
                         {"x", number(placement.offset.x)},
                         {"y", number(placement.offset.y)},
                         {"frame", Reference(unit, placement.frame)}}});
    });
    return {Fields{{"name", text(window.name)},
                   {"width", number(window.width)},
                   {"height", number(window.height)},
                   {"root_name", text(window.rootName)},
                   {"root_frame", Reference(unit, window.rootFrame)},
                   {"placed", std::move(placed)}}};
  }

  DocumentUnits& fUnits;
  std::pair<KVLID, const UnitContent*> fAtHand{kKVLNULLID, nullptr};
  std::optional<KVLID> fWindowsUnit;
  UnitNotes fNotes; ///< by unit: the fields of Note
};

} // namespace

void DumpDocument(const std::string& path, DumpForm form, std::ostream& out) {
  DocumentUnits units(path); // checked whole first: nothing is written unless it could be
  Decoder decoder(units, path);
  // The units are decoded and written one at a time: what the dump holds at
  // once is one unit's tree, whatever the document's size.
  const Fields heading = decoder.Heading(path);
  if (form == DumpForm::kJSON) {
    std::string_view separator = "{";
    for (const auto& [key, node] : heading) {
      out << separator << quoted(key) << ':';
      writeJSON(node, out);
      separator = ",";
    }
    out << ",\"units\":[";
    separator = "";
    decoder.ForEachUnit([&](const Node& unit) {
      out << separator;
      writeJSON(unit, out);
      separator = ",";
    });
    out << "]}\n";
  } else {
    writeText(heading, "", out);
    bool none = true;
    decoder.ForEachUnit([&](const Node& unit) {
      out << (none ? "units:\n" : "");
      writeTextItem(unit, "  ", out);
      none = false;
    });
    if (none)
      out << "units: []\n";
  }
}
