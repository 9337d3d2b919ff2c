//===- kvl/KVLObjectSpec.h - A short text naming an object for a person ---===//
///
/// \file
/// What a container's EmbeddedFrameSpec fills in: a short text a person
/// reads to know which object is meant, e.g. "frame 2 of the page".
///
//===----------------------------------------------------------------------===//
#pragma once

#include <cstddef>
#include <string>

class KVLObjectSpec {
public:
  /// The longest text kept, in bytes; a longer one is cut to it.
  static constexpr std::size_t kMaxTextBytes = 255;

  /// An empty text.
  KVLObjectSpec();
  virtual ~KVLObjectSpec();

  KVLObjectSpec(const KVLObjectSpec&) = delete;
  KVLObjectSpec& operator=(const KVLObjectSpec&) = delete;

  /// Keeps a copy of `text` (null: empty), cut to kMaxTextBytes at the end
  /// of a whole UTF-8 character.
  void SetText(const char* text);
  /// The text kept; valid until the next SetText or until this object is
  /// destroyed.
  const char* GetText();

private:
  std::string fText;
};
