//===- kvl/KVLStdProps.h - Standard property and type names ---------------===//
#pragma once

#include "kvl/KVLTypes.h"

inline constexpr KVLPropertyName kKVLPropContents = "Kelvora:Property:Contents";
inline constexpr KVLPropertyName kKVLPropDisplayFrames = "Kelvora:Property:DisplayFrames";
inline constexpr KVLPropertyName kKVLPropFrameGroup = "Kelvora:Property:FrameGroup";
/// Where a frame keeps the part info that its part writes.
inline constexpr KVLPropertyName kKVLPropPartInfo = "Kelvora:Property:PartInfo";

inline constexpr KVLValueType kKVLIDs = "Kelvora:Type:IDs";
/// The value type of a stored KVLULong (KVLTypes.h). The two names are the
/// framework's own: the type of the number, and the name its values carry.
inline constexpr KVLValueType kKVLULong = "Kelvora:Type:ULong";
inline constexpr KVLValueType kKVLPartInfoType = "Kelvora:Type:PartInfo";
/// Text, kept as its bytes.
inline constexpr KVLValueType kKVLISOString = "Kelvora:Type:ISOString";

/// Focus names.
inline constexpr const char* kKVLSelectionFocus = "Selection";
inline constexpr const char* kKVLMenuFocus = "Menu";
inline constexpr const char* kKVLKeyFocus = "Key";

/// The view type of a frame that shows its part's content in the frame.
inline constexpr const char* kKVLViewAsFrame = "Kelvora:ViewAs:Frame";
