//===- fuzz/FuzzSupport.h - What every fuzz target shares ------------------===//
///
/// \file
/// The fuzz targets run the host program's own code in-process: a document
/// goes through what `kelvora show` does, then is saved, opened again and
/// saved again; its `dump --json` must be valid JSON that gives back every
/// name it stores byte for byte. A failure the program reports as one line (a framework or
/// host error) ends an input quietly; anything else (a sanitizer report, an
/// uncaught exception, a second save that differs from the first) is a
/// crash for libFuzzer.
///
//===----------------------------------------------------------------------===//
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

namespace fuzz {

/// This process's scratch directory, made on first use under $TMPDIR and
/// removed when the process exits normally.
const std::filesystem::path& ScratchDirectory();

/// Writes `bytes` to `path`, replacing what is there.
void WriteBytes(const std::filesystem::path& path, const std::string& bytes);
/// The whole file; "" when it cannot be read.
std::string ReadBytes(const std::filesystem::path& path);

/// Opens `document` as `kelvora show` does (its windows drawn, its summary
/// made), checks its JSON dump (aborts when the dump is not strict JSON or a
/// stored name is not among its decoded strings), saves it, then opens each save, draws it and saves again until
/// two saves in a row are byte for byte alike; aborts when a save does not
/// open or they are not alike within a few rounds. A document that cannot
/// be opened, drawn or saved is refused with an error and ends here.
void ShowAndRoundTrip(const std::filesystem::path& document);

/// Whether `text` is one of the errors the program reports as one line.
bool IsReportedFailure(const std::exception& failure);

} // namespace fuzz
