//===- runtime/ModuleLoader.h - Part modules, loaded by module name -------===//
///
/// \file
/// Part modules are shared libraries named after their module (STVLPRT.so
/// for module "STVLPRT") in one parts directory. A class is built by calling
/// the module's "<Class>NewClass" entry. The loader takes only module and
/// class names, never a path: a name is checked to be a plain identifier
/// before it comes near the file system.
///
//===----------------------------------------------------------------------===//
#pragma once

#include "runtime/som.h"

#include <map>
#include <stdexcept>
#include <string>

/// Raised when a module or its class cannot be had; the message says which
/// module or class, where the loader looked, and why.
class ModuleLoadError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

class ModuleLoader {
public:
  /// A loader that looks for modules in `partsDirectory` only.
  explicit ModuleLoader(std::string partsDirectory);
  /// Unloads every module whose classes have no live objects.
  ~ModuleLoader();

  ModuleLoader(const ModuleLoader&) = delete;
  ModuleLoader& operator=(const ModuleLoader&) = delete;

  /// Whether `name` may name a module or class: 1 to 64 ASCII letters,
  /// digits and underscores, not starting with a digit.
  static bool IsPlainName(const std::string& name);

  /// Loads module `moduleName` (once) and builds class `className` through
  /// its "<className>NewClass" entry with versions 0.0; answers the class.
  /// Raises ModuleLoadError when a name is not plain, the parts directory or
  /// the module file does not exist, the module cannot be loaded, it has no
  /// such entry, or the class cannot be built.
  SOMClass* LoadClass(const std::string& moduleName, const std::string& className);

  /// Forgets the module's classes and unloads it. Answers false, keeping it,
  /// while an object of one of its classes lives or it was not loaded.
  bool Unload(const std::string& moduleName);

  const std::string& GetPartsDirectory() const { return fPartsDirectory; }

private:
  struct Module {
    void* handle;
    /// An address inside the module (an entry it was asked for), by which
    /// the runtime finds the module's classes; null while none was asked for.
    const void* knownAddress;
  };

  Module& openModule(const std::string& moduleName);
  static bool forgetClassesOf(const Module& module);

  std::string fPartsDirectory;
  std::map<std::string, Module> fModules;
};
