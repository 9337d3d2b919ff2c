//===- kvl/KVLPlatGraphics.h - Shapes, transforms, canvases, facets -------===//
///
/// \file
/// The framework's graphics objects over the presentation-space layer.
/// A shape is a rectangle held as four numbers until something needs it as
/// a region (its region handle, a combination with a shape that is not a
/// rectangle); from then on it owns a region. Most shapes are frame
/// shapes and facet clips that stay rectangles, and cost no region at all.
/// Transforms own a matrix whose four scale and shear
/// elements are whole numbers (1 is scale 1), not 16.16 values: whoever hands
/// a transform to the presentation space converts it.
///
//===----------------------------------------------------------------------===//
#pragma once

#include "kvl/KVLTypes.h"
#include "pm/Gpi.h"

#include <cstddef>
#include <cstdint>

class KVLPlatTransform {
public:
  /// The identity: fxM11 = fxM22 = 1, lM33 = 1, all else 0.
  KVLPlatTransform();
  /// A translation by (dx, dy).
  static KVLPlatTransform Translation(LONG dx, LONG dy);
  virtual ~KVLPlatTransform();

  /// The transform's own matrix; the pointer stays valid while it lives.
  MATRIXLF* GetPlatformTransform();

  /// The same matrix with its four whole-number elements made 16.16, as the
  /// presentation space takes it.
  MATRIXLF ToFixedMatrix() const;

private:
  MATRIXLF fMatrix;
};

class KVLPlatShape {
public:
  /// An empty shape.
  KVLPlatShape();
  /// A rectangle (exclusive at xRight and yTop).
  explicit KVLPlatShape(const RECTL& rect);
  /// Destroys the shape's region.
  virtual ~KVLPlatShape();

  KVLPlatShape(const KVLPlatShape&) = delete;
  KVLPlatShape& operator=(const KVLPlatShape&) = delete;

  /// Shapes are made and dropped often (a part's clip shape on every Draw),
  /// so the memory of a few dropped shapes is kept for the next ones made.
  /// A block of another size (a class derived from the shape) comes from,
  /// and goes back to, the global allocator. Raises std::bad_alloc as the
  /// global operator new does.
  static void* operator new(std::size_t size);
  static void operator delete(void* block, std::size_t size) noexcept;

  /// Makes this shape equal to `source`; null makes it empty.
  void CopyFrom(KVLPlatShape* source);
  /// Maps the shape through `transform` (null leaves it as it is).
  void Transform(KVLPlatTransform* transform);
  /// Cuts the shape to `other`.
  void Intersect(KVLPlatShape* other);
  /// Takes `other` out of the shape (null leaves it as it is).
  void Subtract(KVLPlatShape* other);
  /// Makes the shape the rectangle `rect`.
  void SetRectangle(const RECTL& rect);

  /// The shape in `system`'s terms: its region for kKVLOS2PM, else
  /// NULLHANDLE. The region stays owned by the shape, which keeps it from
  /// then on, and stays valid while the shape lives.
  HRGN GetPlatformShape(KVLGraphicsSystem system);
  /// The same as GetPlatformShape(kKVLOS2PM).
  HRGN GetRegion();

  /// The bounding box; all zeros when empty.
  RECTL GetBoundingBox() const;
  bool IsEmpty() const;
  /// Whether the shape is one rectangle (its bounding box) or empty.
  bool IsRectangle() const;
  bool ContainsPoint(POINTL pt) const;

  /// How often the shape has been changed through the calls above; whoever
  /// keeps something made from the shape compares it to see whether the
  /// shape is still the one it saw. Changes made to the region itself through
  /// the presentation-space calls are not counted.
  std::uint64_t GetChangeCount() const { return fChanges; }

  /// Asserts the shapes' invariants ([B1]..[B3] in KVLPlatGraphics.cpp):
  /// an empty rectangle is all zeros, a region is live, the spare blocks are
  /// few, distinct and not this shape's. Each changing call above checks
  /// them itself under KELVORA_CHECK_INVARIANTS.
  void CheckInvariants() const;

private:
  /// The region, made from the rectangle on first need.
  HRGN Region();

  HRGN fRegion = NULLHANDLE; // NULLHANDLE: the shape is fRect
  RECTL fRect{};             // all zeros when empty
  std::uint64_t fChanges = 0;
};

class KVLPlatCanvas {
public:
  explicit KVLPlatCanvas(HPS hps) : fHPS(hps) {}
  virtual ~KVLPlatCanvas() = default;

  /// The presentation space to draw on.
  HPS GetPlatformCanvas() { return fHPS; }

private:
  HPS fHPS;
};

/// One place where a frame is shown on a window's canvas.
class KVLPlatFacet {
public:
  virtual ~KVLPlatFacet() = default;

  /// The frame shown; borrowed.
  virtual KVLFrame* GetFrame() = 0;
  virtual KVLPlatCanvas* GetCanvas() = 0;
  /// The window the facet is on, or null.
  virtual KVLPlatWindow* GetWindow() = 0;
  /// The visible part of the frame, in frame coordinates; borrowed.
  virtual KVLPlatShape* GetAggregateClipShape() = 0;
  /// From frame coordinates to canvas (window) coordinates; borrowed.
  virtual KVLPlatTransform* GetContentTransform() = 0;

  //===-- Embedding (SDK 1.1) ----------------------------------------------===//

  /// The facet of the containing frame on the same window, borrowed; null
  /// for a window's top facets (its root frame's, and those of frames placed
  /// straight in it).
  virtual KVLPlatFacet* GetContainingFacet() = 0;
  /// From this facet's frame coordinates to its containing facet's, a
  /// translation by whole units; for a top facet, to the window's (where it
  /// is placed). Borrowed.
  virtual KVLPlatTransform* GetExternalTransform() = 0;
};
