//===- kelvora/PartState.cpp - What the host reads of a part --------------===//

#include "PartState.h"

#include "Errors.h"
#include "STvlPrt.h"

#include "framework/storage/WholeValue.h"
#include "kvl/KVLDraft.h"

#include <cstring>

namespace {

// Reads a live colour-box part through the SOM runtime, decodes the record such a part stores for
// a frame, and writes one focus setting into a page's unit. PartStateOf and FrameStateOf both go
// through tovelDataOf, which checks kind and then class before any memory is read as
// STovelPartData. What they answer is copied out, but the frame and unit pointers inside
// TovelState still belong to the part.
constexpr KVLPropertyName kPropRefusesFocus = "Kelvora:Property:RefusesFocus";

bool isTovel(KVLPart* part) {
  // The real part must exist as well as the kind match, since tovelDataOf calls the object it
  // returns.
  return part && part->GetRealPart() && std::strcmp(part->GetKind(), kTovelKind) == 0;
}

/// The part's instance data, or null when `part` is not a live colour-box part.
const STovelPartData* tovelDataOf(KVLPart* part) {
  if (!isTovel(part))
    return nullptr;
  KV_Part* object = part->GetRealPart();
  SOMClass* tovelClass = somFindClass("STovelPart");
  // somDataResolve asserts the class; the kind alone does not prove it.
  if (!tovelClass || !somIsDescendedFrom(object->somGetClass(), tovelClass))
    return nullptr;
  return static_cast<const STovelPartData*>(
      somDataResolve(object, somGetInstanceDataToken(tovelClass)));
}

/// The frames `list` holds, in its order.
std::vector<KVLFrame*> framesIn(OrderedCollection* list) {
  std::vector<KVLFrame*> frames;
  OrderedCollectionIterator it(list);
  for (void* frame = it.First(); it.IsNotComplete(); frame = it.Next())
    frames.push_back(static_cast<KVLFrame*>(frame));
  return frames;
}

} // namespace

std::optional<PartState> PartStateOf(KVLPart* part) {
  if (!part)
    return std::nullopt;
  PartState state{part->GetKind(), std::nullopt};
  if (const STovelPartData* data = tovelDataOf(part))
    state.tovel = TovelState{ColourOf(data->fDefaultColor), framesIn(data->fDisplayFrames),
                             data->fFrameGroupIDCounter, data->fPartSU};
  return state;
}

std::optional<FrameState> FrameStateOf(KVLFrame* frame) {
  // This check must precede the cast below: part info is an untyped pointer, and only a colour-box
  // part is known to keep a PartInfoRec there.
  if (!frame || !tovelDataOf(frame->GetPart()))
    return std::nullopt;
  const auto* info = static_cast<const PartInfoRec*>(frame->GetPartInfo());
  if (!info)
    return std::nullopt;
  return FrameState{ColourOf(info->bgColor), info->fIsActive != kKVLFalse,
                    info->fNeedsActivating != kKVLFalse};
}

void RequireFrameStateOffered(KVLFrame* frame, const std::string& name) {
  KVLPart* part = frame ? frame->GetPart() : nullptr;
  // A null frame or part passes, having no kind to report; FrameStateOf answers nothing for it.
  if (!part || isTovel(part))
    return;
  throw HostError("frame " + name + " is a frame of a part of kind " + part->GetKind() +
                  ", which offers no colour or activation flags");
}

void SetContainerRefusesFocus(KVLDraft& draft, KVLPart* part, bool refuses,
                              const std::string& name) {
  if (!part || std::strcmp(part->GetKind(), kPageKind) != 0)
    throw HostError(name + " is not a container: its part, of kind " +
                    (part ? part->GetKind() : "none") + ", keeps no focus setting");
  // The page reads the setting from its unit each time it is asked.
  KVLStorageUnit* unit = draft.GetStorageUnit(part->GetID());
  const KVLULong flag = refuses ? 1 : 0;
  ReplaceValue(unit, kPropRefusesFocus, kKVLULong, sizeof flag, &flag);
  unit->Release();
}

std::optional<DecodedFrameState> DecodeStoredPartInfo(std::string_view bytes) {
  if (bytes.size() != kPartInfoStoredSize)
    return std::nullopt;
  RGB rgb;
  std::memcpy(&rgb, bytes.data(), sizeof rgb);
  std::uint32_t flag = 0;
  // Bytes 00 01 00 00 give 256, so true. The unsigned char cast stops a byte such as 0x80 from
  // being sign-extended over the higher bits.
  for (int i = 3; i >= 0; --i) // least significant byte first
    flag = (flag << 8) | static_cast<unsigned char>(bytes[sizeof rgb + i]);
  return DecodedFrameState{ColourOf(rgb), flag != 0};
}
