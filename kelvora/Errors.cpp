//===- kelvora/Errors.cpp - Failures the program reports ------------------===//

#include "Errors.h"

#include "kvl/KVLError.h"
#include "support/Text.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <new>

namespace {

// Used both ways by DescribeOpenFailure: it opens the text built there, and a message that already
// begins with it is passed on as it stands, so the words are not put in twice.
constexpr std::string_view kDamaged = "damaged document";

std::string frameworkErrorName(KVLError code) {
  static const std::map<KVLError, const char*> names = {
      {kKVLErrIllegalNullInput, "a required argument was null"},
      {kKVLErrPropertyNotFound, "no such property"},
      {kKVLErrValueNotFound, "no such value"},
      {kKVLErrNoFocus, "no value selected"},
      {kKVLErrInvalidID, "no storage unit, frame or window with that ID"},
      {kKVLErrInvalidStorageUnitRef, "a reference the unit does not hold"},
      {kKVLErrCloneKey, "a clone key that is not open"},
      {kKVLErrOutOfRange, "out of range"},
      {kKVLErrInvalidFrame, "not a display frame of the part"},
      {kKVLErrUnknownKind, "no part module registered for the kind"},
      {kKVLErrModule, "a part module could not be loaded"},
      {kKVLErrDocument, "a document could not be read or written"},
      {kKVLErrWindow, "a window could not be made"},
  };
  // A code without an entry still gets a usable line, because DescribeError prints the number
  // beside this text.
  auto found = names.find(code);
  return found == names.end() ? "unknown error" : found->second;
}

} // namespace

std::string DescribeError(const std::exception& failure) {
  // Tested before what() is read, since the text of a bad_alloc is left to the standard library.
  if (dynamic_cast<const std::bad_alloc*>(&failure))
    return "not enough memory for this document";
  std::string message = failure.what();
  if (auto* framework = dynamic_cast<const KVLException*>(&failure); framework && message.empty())
    return "framework error " + std::to_string(framework->GetCode()) + " (" +
           frameworkErrorName(framework->GetCode()) + ")";
  return message;
}

std::string DescribeOpenFailure(const std::string& path, const std::exception& failure) {
  // A view into the exception's own text: nothing is copied until the return statements, so
  // `failure` has to outlive it, as the reference parameter ensures.
  std::string_view detail = failure.what();
  const std::string prefix = path + ": ";
  // The framework names the path masked (MaskControlCharacters) or as it is.
  for (const std::string& named : {prefix, MaskControlCharacters(prefix)})
    if (detail.starts_with(named)) {
      detail.remove_prefix(named.size());
      break;
    }
  // Only a framework failure with a message of its own goes on to be reworded. Other exceptions,
  // document errors and messages already worded as damage keep their text, and an empty one is
  // described by DescribeError.
  const auto* framework = dynamic_cast<const KVLException*>(&failure);
  if (!framework || framework->GetCode() == kKVLErrDocument || detail.empty() ||
      detail.starts_with(kDamaged))
    return prefix + std::string(detail.empty() ? DescribeError(failure) : detail);
  // "Focus: ...", "SetOffset: ...": the storage call a part made is no
  // concern of the person whose document it is.
  const std::size_t colon = detail.find(": ");
  // In "Focus: unit 1 has no property" the colon is at 5, the word before it is all letters, and 7
  // characters go, which leaves "unit 1 has no property". A start such as "unit 1: " holds a space
  // and a digit and stays. The test for empty is needed because all_of accepts an empty range.
  const std::string_view caller = detail.substr(0, colon);
  if (colon != std::string_view::npos && !caller.empty() &&
      std::all_of(caller.begin(), caller.end(), [](char c) { return std::isalpha(static_cast<unsigned char>(c)); }))
    detail.remove_prefix(colon + 2);
  return prefix + std::string(kDamaged) + ": its part cannot read what it stored: " +
         std::string(detail);
}

std::string BoundedText(std::string_view text, std::size_t limit) {
  if (text.size() <= limit)
    return std::string(text);
  // text[cut] is the first byte left out, and is in range because the text is longer than `limit`.
  // While it is a continuation byte (10xxxxxx) the cut would split a sequence, so it moves back.
  // With limit 4, "abc" followed by the bytes C3 A9 is cut at 3 and gives "abc... (5 bytes)". The
  // note comes on top of `limit`.
  std::size_t cut = limit;
  const auto continues = [](char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; };
  while (cut > 0 && continues(text[cut]))
    --cut;
  return std::string(text.substr(0, cut)) + "... (" + std::to_string(text.size()) + " bytes)";
}
