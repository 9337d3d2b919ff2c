//===- kelvora/Errors.h - Failures the program reports --------------------===//
#pragma once

#include <exception>
#include <stdexcept>
#include <string>

/// A failure found by the host itself: what() is the whole one-line message.
class HostError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

/// One line saying what `failure` is. A framework error raised without a
/// message is described by its code.
std::string DescribeError(const std::exception& failure);
