/*
 * Holds the one installed resolver pointer that expressions fetch, without owning it.
 */
#include "runtime/lang/fields.h"

namespace tobrix {

namespace {
FieldResolver* installed = nullptr;
}

void setFieldResolver(FieldResolver* resolver) { installed = resolver; }
FieldResolver* fieldResolver() { return installed; }

}  // namespace tobrix
