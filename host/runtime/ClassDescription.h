//===- runtime/ClassDescription.h - Class tables built at start-up --------===//
///
/// \file
/// The platform's own classes (SOMObject's descendants in part/) describe
/// themselves with this builder instead of spelling out static id variables:
/// it owns the texts, ids and tables that somStaticClassInfo points into and
/// keeps them alive as long as the class. A part module writes its tables out
/// statically instead; both reach the same somBuildClass.
///
//===----------------------------------------------------------------------===//
#pragma once

#include "runtime/som.h"

#include <deque>
#include <string>
#include <vector>

class ClassDescription {
public:
  /// Describes class `className` derived from `parentName` (null for none),
  /// with `instanceDataSize` bytes of instance data of its own.
  ClassDescription(const char* className, const char* parentName, std::size_t instanceDataSize,
                   somClassDataStructure* classData, somCClassDataStructure* cClassData);

  /// A description that lives as long as the process, as a class does.
  static ClassDescription& Make(const char* className, const char* parentName,
                                std::size_t instanceDataSize, somClassDataStructure* classData,
                                somCClassDataStructure* cClassData);

  ClassDescription(const ClassDescription&) = delete;
  ClassDescription& operator=(const ClassDescription&) = delete;

  /// Adds a new method; the runtime writes its token into `*tokenField`.
  ClassDescription& AddMethod(const char* methodName, somMToken* tokenField,
                              somMethodPtr implementation);

  /// Adds an override of the inherited method named `methodName`.
  ClassDescription& AddOverride(const char* methodName, somMethodPtr implementation);

  /// Builds the class (major and minor version 0). Answers null, as
  /// somBuildClass does, when the description does not fit the parent.
  SOMClass* Build();

private:
  somId* makeId(const std::string& text);

  std::string fClassName;
  std::deque<std::string> fTexts;
  std::deque<somString> fStrings;
  std::deque<somId> fIds;
  std::vector<somStaticMethod_t> fMethods;
  std::vector<somOverrideMethod_t> fOverrides;
  somId fParentIds[1] = {nullptr};
  somStaticClassInfo fInfo{};
};

/// The table entry for an implementation whose type is exactly the
/// procedure type its method is called through.
template <class Proc> somMethodPtr somMethod(Proc* implementation) {
  return reinterpret_cast<somMethodPtr>(implementation);
}

/// The table entry for implementation `Impl` of a method called through
/// procedure type `Proc`, when `Impl` declares its object as its own class
/// (see somTypedEntry).
template <class Proc, auto Impl> somMethodPtr somMethod() {
  return somTypedEntry<Proc, Impl>::Entry();
}
