//===- tests/somprt/Recorders.cpp - What the part did, in order -----------===//

#include "Recorders.h"

#include <cstring>
#include <regex>
#include <sstream>

// Turns what a part does during a test into strings and lists that assertions can compare. A
// RecordingUnit adds an entry to the shared CallLog and forwards the call to the real unit, so its
// entries fall in sequence with those of the other fakes. TraceCapture and BaseCallRecorder
// install themselves in the runtime when constructed and put back what was there when destroyed,
// so nested ones have to be destroyed in reverse order. The log and the inner unit are borrowed
// and must outlive the decorator.
std::string TextOrNull(const char* text) { return text ? text : "null"; }

//===-- CallLog ----------------------------------------------------------===//

std::vector<std::string> CallLog::StartingWith(std::string_view prefix) const {
  // Copies the entries, so the result stays valid after Clear. A prefix of "unit1" also matches
  // "unit12.Remove"; include the dot to mean one unit.
  std::vector<std::string> matching;
  for (const std::string& entry : fEntries)
    if (std::string_view(entry).starts_with(prefix))
      matching.push_back(entry);
  return matching;
}

// An absent entry gives -1, which sorts before every real position, so a test that compares two
// positions must also rule out -1.
int CallLog::IndexOf(std::string_view entry) const {
  for (std::size_t i = 0; i < fEntries.size(); ++i)
    if (fEntries[i] == entry)
      return static_cast<int>(i);
  return -1;
}

//===-- RecordingUnit ----------------------------------------------------===//

RecordingUnit::RecordingUnit(CallLog& log, std::string name, KVLStorageUnit* inner)
    : fLog(log), fName(std::move(name)), fInner(inner) {}

// A null unit stays null, because dynamic_cast of a null pointer gives null. One layer of
// decoration is removed.
KVLStorageUnit* RecordingUnit::Unwrap(KVLStorageUnit* unit) {
  auto* recording = dynamic_cast<RecordingUnit*>(unit);
  return recording ? recording->fInner : unit;
}

void RecordingUnit::Log(std::string_view method, const std::string& argument) {
  // A call without an argument leaves no trailing space: "unit3.Remove", but "unit3.SetOffset 4".
  fLog.Add(fName + "." + std::string(method) + (argument.empty() ? "" : " " + argument));
  // The entry is already in the log when this throws. Methods that call Log first thus leave the
  // real unit untouched. The default empty raiseOn matches no method name.
  if (method == raiseOn)
    THROW(kRaisedByTest, "raised by the test");
}

namespace {

// A decorated unit answers GetID from its inner unit, so the name is the same with or without the
// decorator.
std::string NameOfUnit(KVLStorageUnit* unit) {
  return unit ? "unit" + std::to_string(unit->GetID()) : "null";
}

} // namespace

void RecordingUnit::IncrementRefCount() {
  Log("IncrementRefCount");
  fInner->IncrementRefCount();
}

void RecordingUnit::Release() {
  Log("Release");
  fInner->Release();
}

KVLULong RecordingUnit::GetRefCount() { return fInner->GetRefCount(); }

KVLStorageUnit* RecordingUnit::Focus(KVLPropertyName property, KVLPositionCode propertyPosition,
                                     KVLValueType valueType, KVLValueIndex valueIndex,
                                     KVLPositionCode valuePosition) {
  Log("Focus", TextOrNull(property) + " " + std::to_string(propertyPosition) + " " +
                   TextOrNull(valueType) + " " + std::to_string(valueIndex) + " " +
                   std::to_string(valuePosition));
  fInner->Focus(property, propertyPosition, valueType, valueIndex, valuePosition);
  // Returns the decorator and not the inner unit's answer, so the next call of a chain such as
  // Focus(...)->SetValue(...) is logged too.
  return this;
}

KVLStorageUnit* RecordingUnit::AddProperty(KVLPropertyName property) {
  Log("AddProperty", TextOrNull(property));
  fInner->AddProperty(property);
  return this;
}

KVLStorageUnit* RecordingUnit::AddValue(KVLValueType valueType) {
  Log("AddValue", TextOrNull(valueType));
  fInner->AddValue(valueType);
  return this;
}

KVLStorageUnit* RecordingUnit::Remove() {
  Log("Remove");
  fInner->Remove();
  return this;
}

void RecordingUnit::SetOffset(KVLULong offset) {
  Log("SetOffset", std::to_string(offset));
  fInner->SetOffset(offset);
}

KVLULong RecordingUnit::GetOffset() { return fInner->GetOffset(); }

KVLULong RecordingUnit::GetValue(KVLULong length, void* buffer) {
  Log("GetValue", std::to_string(length));
  return fInner->GetValue(length, buffer);
}

void RecordingUnit::SetValue(KVLULong length, const void* buffer) {
  std::string argument = std::to_string(length);
  // The bytes are read in the machine's own order: 07 00 00 00 shows as "4 =7" on a little-endian
  // machine. Other lengths show just the length.
  if (length == sizeof(std::uint32_t)) { // a reference or a counter: show the number
    std::uint32_t word = 0;
    std::memcpy(&word, buffer, sizeof word);
    argument += " =" + std::to_string(word);
  }
  Log("SetValue", argument);
  fInner->SetValue(length, buffer);
}

KVLULong RecordingUnit::GetSize() { return fInner->GetSize(); }

KVLStorageUnitRef RecordingUnit::GetStrongStorageUnitRef(KVLStorageUnit* target) {
  // The real unit is asked first because the entry shows the reference it gives. With raiseOn
  // naming this method, the error therefore comes after the reference was made. The target must
  // not be null, since its ID goes into the entry.
  KVLStorageUnitRef ref = fInner->GetStrongStorageUnitRef(Unwrap(target));
  Log("GetStrongStorageUnitRef",
      "unit" + std::to_string(target->GetID()) + " =" + std::to_string(ref));
  return ref;
}

KVLStorageUnitRef RecordingUnit::GetWeakStorageUnitRef(KVLStorageUnit* target) {
  // Same order as for a strong reference: the real unit answers, then the entry is written.
  KVLStorageUnitRef ref = fInner->GetWeakStorageUnitRef(Unwrap(target));
  Log("GetWeakStorageUnitRef",
      "unit" + std::to_string(target->GetID()) + " =" + std::to_string(ref));
  return ref;
}

KVLBoolean RecordingUnit::IsValidStorageUnitRef(KVLStorageUnitRef ref) {
  return fInner->IsValidStorageUnitRef(ref);
}

KVLID RecordingUnit::GetIDFromStorageUnitRef(KVLStorageUnitRef ref) {
  Log("GetIDFromStorageUnitRef", std::to_string(ref));
  return fInner->GetIDFromStorageUnitRef(ref);
}

void RecordingUnit::RemoveStorageUnitRef(KVLStorageUnitRef ref) {
  Log("RemoveStorageUnitRef", std::to_string(ref));
  fInner->RemoveStorageUnitRef(ref);
}

KVLStorageUnit* RecordingUnit::CloneTo(KVLDraftKey key, KVLDraft* destination,
                                       KVLStorageUnit* scope) {
  Log("CloneTo", std::to_string(key) + " scope " + NameOfUnit(scope));
  // The copy is returned as the store made it, without a decorator from here.
  return fInner->CloneTo(key, destination, Unwrap(scope));
}

void RecordingUnit::CloneInto(KVLDraftKey key, KVLStorageUnit* destination, KVLStorageUnit* scope) {
  Log("CloneInto",
      std::to_string(key) + " " + NameOfUnit(destination) + " scope " + NameOfUnit(scope));
  fInner->CloneInto(key, Unwrap(destination), Unwrap(scope));
}

//===-- Trace output -----------------------------------------------------===//

TraceCapture::TraceCapture(int level)
    : fStream(open_memstream(&fBuffer, &fSize)), fPreviousStream(somSetTraceStream(fStream)),
      fPreviousLevel(SOM_TraceLevel) {
  // The initialisers ran in the order of the members: the buffer and size were cleared before
  // open_memstream took their addresses, and the old level was saved before this line replaces it.
  SOM_TraceLevel = level;
}

TraceCapture::~TraceCapture() {
  // The runtime gets its old stream back before this one is closed, so it is not left with a
  // closed stream. The buffer is freed last because fclose still flushes into it.
  SOM_TraceLevel = fPreviousLevel;
  somSetTraceStream(fPreviousStream);
  std::fclose(fStream);
  std::free(fBuffer);
}

std::string TraceCapture::Text() {
  // A memory stream brings fBuffer and fSize up to date on a flush or close, so reading them
  // without this could miss the latest output.
  std::fflush(fStream);
  return std::string(fBuffer, fSize);
}

std::vector<TraceLine> TraceCapture::Lines() {
  // The whole line has to match, including the space after the method name. A line giving number
  // 120 and "In STovelPart:InitPart " becomes {120, "InitPart"}.
  static const std::regex kFormat(R"re("STvlPrt\.cpp": (\d+):\tIn STovelPart:(\w+) )re");
  std::vector<TraceLine> lines;
  std::istringstream text(Text());
  // A line in another form is kept as {0, ""}, so unexpected output still shows up in the result
  // and in Methods.
  for (std::string line; std::getline(text, line);) {
    std::smatch match;
    if (std::regex_match(line, match, kFormat))
      lines.push_back({std::stoi(match[1]), match[2]});
    else
      lines.push_back({0, ""});
  }
  return lines;
}

std::vector<std::string> TraceCapture::Methods() {
  std::vector<std::string> methods;
  for (const TraceLine& line : Lines())
    methods.push_back(line.method);
  return methods;
}

std::vector<TraceLine> TraceCapture::LinesNaming(std::string_view method) {
  std::vector<TraceLine> naming;
  for (const TraceLine& line : Lines())
    if (line.method == method)
      naming.push_back(line);
  return naming;
}

//===-- Base calls -------------------------------------------------------===//

BaseCallRecorder::BaseCallRecorder(Answer answer) {
  // The hook captures this, so the recorder must stay at one address while installed. It does not
  // call the previous hook, so an outer recorder sees nothing while an inner one lives.
  fPrevious = KVSetBaseCallHook([this, answer](KVBaseCall& call) {
    // Recorded before the answer runs, so the entry shows the arguments as the caller passed them.
    fCalls.push_back({call.className, call.method, call.self, call.ev, call.args});
    if (answer)
      answer(call);
  });
}

BaseCallRecorder::~BaseCallRecorder() { KVSetBaseCallHook(std::move(fPrevious)); }

std::vector<std::string> BaseCallRecorder::Names() const {
  std::vector<std::string> names;
  for (const SeenBaseCall& call : fCalls)
    names.push_back(call.className + "." + call.method);
  return names;
}
