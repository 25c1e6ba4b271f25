/*
 * Registers the mesh field, stored by name through the mesh codec.
 */
#include "platform/render/MeshFilter.h"

#include "platform/core/Reflection.h"
#include "platform/render/MeshCodec.h"

namespace fr {

FR_COMPONENT(MeshFilter, t) { t.Field("mesh", &MeshFilter::sharedMesh); }

} // namespace fr
