// The scratch store on Linux: a temporary folder for the hive files.
#include "tests/platform/registry/ScratchRegistry.h"

#include "tests/support/TempDir.h"

namespace relaydesk::testing {

struct ScratchRegistry::Place {
    TempDir dir;
};

ScratchRegistry::ScratchRegistry() : place_(std::make_unique<Place>()), directory_(place_->dir.path()) {}

ScratchRegistry::~ScratchRegistry() = default;

}  // namespace relaydesk::testing
