//===- runtime/ClassDescription.cpp - Class tables built at start-up ------===//

#include "runtime/ClassDescription.h"

#include <memory>

// Collects the names, methods and overrides of one class, then hands them to somBuildClass as a
// somStaticClassInfo. The constructor fills in the fixed fields, AddMethod and AddOverride append
// table rows and return the object for chaining, and Build comes last because it records the final
// counts and table addresses. Names pass through makeId, whose storage must outlive the pointers
// kept in the tables.
ClassDescription::ClassDescription(const char* className, const char* parentName,
                                   std::size_t instanceDataSize, somClassDataStructure* classData,
                                   somCClassDataStructure* cClassData)
    : fClassName(className) {
  fInfo.layoutVersion = somStaticClassInfoLayout;
  fInfo.instanceDataSize = static_cast<std::uint32_t>(instanceDataSize);
  fInfo.classId = *makeId(className);
  fInfo.implicitParentMeta = 1;
  fInfo.cds = classData;
  fInfo.ccds = cClassData;
  if (parentName) {
    fInfo.numParents = 1;
    fParentIds[0] = *makeId(parentName);
  }
}

ClassDescription& ClassDescription::Make(const char* className, const char* parentName,
                                         std::size_t instanceDataSize,
                                         somClassDataStructure* classData,
                                         somCClassDataStructure* cClassData) {
  // The vector holds pointers, so its growth moves no description, and references returned earlier
  // stay valid.
  static std::vector<std::unique_ptr<ClassDescription>> descriptions;
  descriptions.push_back(std::make_unique<ClassDescription>(className, parentName, instanceDataSize,
                                                            classData, cClassData));
  return *descriptions.back();
}

somId* ClassDescription::makeId(const std::string& text) {
  // An id is two pointers away from its characters, so each level needs storage of its own. The
  // containers are deques because push_back leaves existing elements where they are; in a vector,
  // growth would leave earlier ids dangling.
  fTexts.push_back(text);
  fStrings.push_back(fTexts.back().data());
  fIds.push_back(&fStrings.back());
  return &fIds.back();
}

ClassDescription& ClassDescription::AddMethod(const char* methodName, somMToken* tokenField,
                                              somMethodPtr implementation) {
  somId* descriptor = makeId("::" + fClassName + "::" + methodName);
  fMethods.push_back(
      {tokenField, makeId(methodName), descriptor, implementation, somNoStubMarker(), nullptr});
  return *this;
}

ClassDescription& ClassDescription::AddOverride(const char* methodName,
                                                somMethodPtr implementation) {
  fOverrides.push_back({makeId(methodName), implementation});
  return *this;
}

SOMClass* ClassDescription::Build() {
  // Counts and table addresses are taken only now, since each added row may reallocate its vector.
  fInfo.numStaticMethods = fInfo.maxMethods = static_cast<std::uint32_t>(fMethods.size());
  fInfo.numStaticOverrides = static_cast<std::uint32_t>(fOverrides.size());
  fInfo.smt = fMethods.data();
  fInfo.omt = fOverrides.data();
  fInfo.parents = fInfo.numParents ? fParentIds : nullptr;
  return somBuildClass(1, &fInfo, 0, 0);
}
