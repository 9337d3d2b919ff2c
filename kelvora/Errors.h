//===- kelvora/Errors.h - Failures the program reports --------------------===//
#pragma once

#include <cstddef>
#include <exception>
#include <stdexcept>
#include <string>
#include <string_view>

/// A failure found by the host itself: what() is the whole one-line message.
class HostError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

/// One line saying what `failure` is. A framework error raised without a
/// message is described by its code.
std::string DescribeError(const std::exception& failure);

/// One line saying why the document at `path` did not open, in the terms
/// of a document: a failure of the framework's storage calls while a part
/// read what it stored ("Focus: unit 1 has no property ...") is the damaged
/// document it is, without the name of the call. `failure`'s message may
/// begin with `path` already.
std::string DescribeOpenFailure(const std::string& path, const std::exception& failure);

/// The most bytes of outside text (a script's word, a path, a stored name)
/// one message shows.
inline constexpr std::size_t kMaxShownText = 160;
/// The most bytes of one message line, whatever it holds.
inline constexpr std::size_t kMaxMessageLine = 1024;

/// `text` when it has at most `limit` bytes; else its first bytes (never a
/// UTF-8 sequence cut in two) and "... (N bytes)", so that a huge word or
/// path read from a file cannot make a message huge. Masking control
/// characters stays the caller's (MaskControlCharacters).
std::string BoundedText(std::string_view text, std::size_t limit = kMaxShownText);
