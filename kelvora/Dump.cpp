//===- kelvora/Dump.cpp - Everything a document file holds, decoded -------===//
//
// The document is loaded into a bare unit store; each unit in turn is
// decoded into a small tree of plain nodes, which is written as text or JSON
// and dropped before the next: both forms show the same facts in the same
// order, and the dump never holds more than one unit's tree.
//
//===----------------------------------------------------------------------===//

#include "Dump.h"

#include "PartState.h"
#include "STvlPrt.h"

#include "framework/DocumentForm.h"
#include "framework/storage/DocumentFile.h"
#include "framework/storage/UnitContent.h"
#include "kvl/KVLStdProps.h"
#include "support/Text.h"

#include <algorithm>
#include <cassert>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <variant>

namespace {

//===-- A tree of plain values ---------------------------------------------===//

struct Node;
using Fields = std::vector<std::pair<std::string, Node>>;
using Items = std::vector<Node>;

struct Node {
  std::variant<bool, std::int64_t, std::string, Items, Fields> value;
};

Node text(std::string s) { return {std::move(s)}; }
Node number(std::int64_t n) { return {n}; }
Node flag(bool b) { return {b}; }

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

std::string scalarText(const Node& node) {
  if (const bool* b = std::get_if<bool>(&node.value))
    return *b ? "true" : "false";
  if (const std::int64_t* n = std::get_if<std::int64_t>(&node.value))
    return std::to_string(*n);
  return quoted(std::get<std::string>(node.value));
}

bool isScalar(const Node& node) {
  return !std::holds_alternative<Items>(node.value) && !std::holds_alternative<Fields>(node.value);
}

void writeJSON(const Node& node, std::ostream& out) {
  if (isScalar(node)) {
    out << scalarText(node);
  } else if (const Items* items = std::get_if<Items>(&node.value)) {
    out << '[';
    for (std::size_t i = 0; i < items->size(); ++i) {
      out << (i ? "," : "");
      writeJSON((*items)[i], out);
    }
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

void writeText(const Fields& fields, const std::string& indent, std::ostream& out);

/// An item of a list: "- " before its first line, its other lines indented.
void writeTextItem(const Node& item, const std::string& indent, std::ostream& out) {
  if (isScalar(item)) {
    out << indent << "- " << scalarText(item) << '\n';
    return;
  }
  if (const Items* items = std::get_if<Items>(&item.value)) {
    out << indent << "-\n";
    for (const Node& inner : *items)
      writeTextItem(inner, indent + "  ", out);
    return;
  }
  std::ostringstream body;
  writeText(std::get<Fields>(item.value), indent + "  ", body);
  std::string lines = body.str();
  out << indent << "- " << lines.substr(indent.size() + 2);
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

void writeText(const Fields& fields, const std::string& indent, std::ostream& out) {
  for (const auto& [name, node] : fields) {
    const std::string key = keyText(name);
    if (isScalar(node)) {
      out << indent << key << ": " << scalarText(node) << '\n';
    } else if (const Items* items = std::get_if<Items>(&node.value)) {
      out << indent << key << ":" << (items->empty() ? " []" : "") << '\n';
      for (const Node& item : *items)
        writeTextItem(item, indent + "  ", out);
    } else {
      out << indent << key << ":\n";
      writeText(std::get<Fields>(node.value), indent + "  ", out);
    }
  }
}

//===-- Reading values -----------------------------------------------------===//

std::vector<std::byte> bytesOf(const ValueBytes& data) { return {data.begin(), data.end()}; }

std::string asString(const ValueBytes& data) {
  return std::string(reinterpret_cast<const char*>(data.data()), data.size());
}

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

/// Knows the document's units and says what each one is.
class Decoder {
public:
  /// Reads the document once to learn what its units are: the frame names
  /// its window list gives, the units that are parts' contents.
  explicit Decoder(DocumentUnits& units) : fUnits(units) {
    if (std::optional<KVLID> id = metaUnit(kWindowsKey))
      nameFramesFromWindows(*id);
    fUnits.ForEachUnit([this](KVLID id, const UnitContent& content) {
      const AtHand current(*this, id, content);
      noteContentsOf(id);
    });
  }

  /// What the dump shows before the units.
  Fields Heading(const std::string& path) const {
    Fields draft;
    for (const auto& [key, value] : fUnits.Meta())
      draft.emplace_back(key, text(value));
    return {{"document", text(path)},
            {"format", number(kKVLDocumentFormatVersion)},
            {"draft", {std::move(draft)}}};
  }

  /// Calls `each` with every unit's node in ID order, one at a time.
  template <typename Each> void ForEachUnit(Each each) {
    fUnits.ForEachUnit([&](KVLID id, const UnitContent& content) {
      const AtHand current(*this, id, content);
      each(Unit(id));
    });
  }

private:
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

  /// The unit with `id`, or null: the one at hand, else read from the file
  /// into a small cache (the units a unit refers to are mostly the same few).
  /// A pointer lasts until the next unit that is not cached is read.
  const UnitContent* unitAt(KVLID id) const {
    if (id == fAtHand.first && fAtHand.second)
      return fAtHand.second;
    auto cached = fCache.find(id);
    if (cached == fCache.end()) {
      if (fCache.size() >= kCachedUnits)
        fCache.clear();
      cached = fCache.emplace(id, fUnits.ReadUnit(id)).first;
    }
    return cached->second ? &*cached->second : nullptr;
  }

  /// A unit known to exist (the file's references resolve).
  const UnitContent& contentOf(KVLID id) const {
    const UnitContent* content = unitAt(id);
    assert(content && "a resolved reference names a unit of the document");
    return *content;
  }

  std::optional<KVLID> metaUnit(const char* key) const {
    auto entry = fUnits.Meta().find(key);
    std::optional<KVLID> id =
        entry != fUnits.Meta().end() ? ParseDecimalID(entry->second) : std::nullopt;
    if (!id || !unitAt(*id))
      return std::nullopt;
    return id;
  }

  /// The unit a reference number of `unit` resolves to, if valid.
  std::optional<HeldRef> resolve(KVLID unit, KVLStorageUnitRef ref) const {
    const auto& references = contentOf(unit).references;
    auto found = references.find(ref);
    if (found == references.end() || found->second.target == kKVLNULLID)
      return std::nullopt;
    return found->second;
  }

  void nameFramesFromWindows(KVLID windowsUnit) {
    const UnitValue* list =
        findValue(contentOf(windowsUnit), kPropWindows, kWindowListType);
    if (!list)
      return;
    for (const StoredWindow& window : DecodeWindowList(bytesOf(list->data)).windows) {
      if (std::optional<HeldRef> root = resolve(windowsUnit, window.rootFrame))
        fFrameNames.emplace(root->target, window.rootName);
      for (const StoredPlacement& placed : window.placed)
        if (std::optional<HeldRef> frame = resolve(windowsUnit, placed.frame))
          fFrameNames.emplace(frame->target, placed.name);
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
      fContentsOf.emplace(contents->target, *kind);
  }

  /// The kind of the part `unit` is, when it holds one.
  std::optional<std::string> partKindOf(KVLID unit) const {
    const UnitContent* content = unitAt(unit);
    if (!content)
      return std::nullopt;
    const UnitValue* kind = findValue(*content, kPropPartKind, kKVLISOString);
    return kind ? std::optional(asString(kind->data)) : std::nullopt;
  }

  /// The kind of the part whose frame `unit` is.
  std::optional<std::string> framePartKind(KVLID unit) const {
    const UnitValue* part = findValue(contentOf(unit), kPropFramePart, kTypeStrongRef);
    if (!part || part->data.size() != 4)
      return std::nullopt;
    std::optional<HeldRef> target = resolve(unit, wordAt(part->data, 0));
    return target ? partKindOf(target->target) : std::nullopt;
  }

  bool isFrame(KVLID unit) const {
    return findValue(contentOf(unit), kPropFrameShape, kKVLISOString) != nullptr;
  }

  /// What `unit` is, in a few words; "" when that cannot be told.
  std::string whatIs(KVLID unit) const {
    if (std::optional<std::string> kind = partKindOf(unit))
      return "part " + *kind;
    if (auto named = fFrameNames.find(unit); named != fFrameNames.end())
      return "frame " + named->second;
    if (isFrame(unit))
      return "frame";
    if (auto contents = fContentsOf.find(unit); contents != fContentsOf.end())
      return "contents of a part " + contents->second;
    if (unit == metaUnit(kWindowsKey))
      return "windows";
    return "";
  }

  Node Reference(KVLID unit, KVLStorageUnitRef ref) const {
    Fields fields{{"ref", number(ref)}};
    const auto& references = contentOf(unit).references;
    auto held = references.find(ref);
    if (held == references.end()) {
      fields.emplace_back("target", text("none: the unit holds no such reference"));
      return {std::move(fields)};
    }
    fields.emplace_back("target", number(held->second.target));
    fields.emplace_back("strength", text(held->second.strong ? "strong" : "weak"));
    if (held->second.target == kKVLNULLID)
      fields.emplace_back("is", text("dropped"));
    else if (std::string is = whatIs(held->second.target); !is.empty())
      fields.emplace_back("is", text(is));
    return {std::move(fields)};
  }

  Node Unit(KVLID id) const {
    const UnitContent& content = contentOf(id);
    Fields fields{{"id", number(id)}};
    if (std::string is = whatIs(id); !is.empty())
      fields.emplace_back("is", text(is));
    Items references;
    for (const auto& [ref, held] : content.references)
      references.push_back(Reference(id, ref));
    fields.emplace_back("references", Node{std::move(references)});
    Items properties;
    for (const UnitProperty& property : content.properties) {
      Items values;
      for (const UnitValue& value : property.values)
        values.push_back(Value(id, property.name.str(), value));
      properties.push_back(
          {Fields{{"name", text(property.name.str())}, {"values", Node{std::move(values)}}}});
    }
    fields.emplace_back("properties", Node{std::move(properties)});
    return {std::move(fields)};
  }

  Node Value(KVLID unit, const std::string& property, const UnitValue& value) const {
    Fields fields{{"type", text(value.type.str())},
                  {"size", number(static_cast<std::int64_t>(value.data.size()))}};
    decodeInto(fields, unit, property, value);
    return {std::move(fields)};
  }

  void decodeInto(Fields& fields, KVLID unit, const std::string& property,
                  const UnitValue& value) const {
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
      Items refs;
      for (std::size_t at = 0; at + 4 <= data.size(); at += 4)
        refs.push_back(Reference(unit, wordAt(data, at)));
      fields.emplace_back("references", Node{std::move(refs)});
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
  bool isPartContents(KVLID unit, const std::string& property, const UnitValue& value) const {
    return property == kKVLPropContents && partKindOf(unit) == value.type.str();
  }

  Node Windows(KVLID unit, const ValueBytes& data) const {
    WindowListReading list = DecodeWindowList(bytesOf(data));
    Items windows;
    for (const StoredWindow& window : list.windows) {
      Items placed;
      for (const StoredPlacement& placement : window.placed)
        placed.push_back({Fields{{"name", text(placement.name)},
                                 {"x", number(placement.offset.x)},
                                 {"y", number(placement.offset.y)},
                                 {"frame", Reference(unit, placement.frame)}}});
      windows.push_back({Fields{{"name", text(window.name)},
                                {"width", number(window.width)},
                                {"height", number(window.height)},
                                {"root_name", text(window.rootName)},
                                {"root_frame", Reference(unit, window.rootFrame)},
                                {"placed", Node{std::move(placed)}}}});
    }
    if (list.fault != WindowListReading::Fault::kNone)
      windows.push_back(text("the rest of the list is damaged"));
    return {std::move(windows)};
  }

  static constexpr std::size_t kCachedUnits = 64;

  DocumentUnits& fUnits;
  std::pair<KVLID, const UnitContent*> fAtHand{kKVLNULLID, nullptr};
  mutable std::map<KVLID, std::optional<UnitContent>> fCache;
  std::map<KVLID, std::string> fFrameNames;
  std::map<KVLID, std::string> fContentsOf; ///< unit -> the kind of the part it is the contents of
};

} // namespace

void DumpDocument(const std::string& path, DumpForm form, std::ostream& out) {
  DocumentUnits units(path); // checked whole first: nothing is written unless it could be
  Decoder decoder(units);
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
