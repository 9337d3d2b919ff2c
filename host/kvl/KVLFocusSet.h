//===- kvl/KVLFocusSet.h - Foci requested and given up together -----------===//
#pragma once

#include "kvl/KVLTypes.h"

#include <vector>

/// A set of focus tokens, kept in the order they were added.
class KVLFocusSet {
public:
  KVLFocusSet();
  virtual ~KVLFocusSet(); // in the platform library, with the class's other code

  /// Makes the set ready for use: empty.
  void InitFocusSet();

  /// Adds `focus`; a token already in the set is not added again.
  void Add(KVLTypeToken focus);

  /// Removes `focus` if it is in the set.
  void Remove(KVLTypeToken focus);

  bool Contains(KVLTypeToken focus) const;

  /// The members in the order of Add.
  const std::vector<KVLTypeToken>& Foci() const { return fFoci; }
  std::vector<KVLTypeToken>::const_iterator begin() const { return fFoci.begin(); }
  std::vector<KVLTypeToken>::const_iterator end() const { return fFoci.end(); }

private:
  std::vector<KVLTypeToken> fFoci; // a part's set has three members: a scan is fine
};
