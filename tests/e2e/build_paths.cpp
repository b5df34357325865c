/*
 * Wraps three path macros, expanded at compile time, as functions returning strings.
 */
#include "e2e/harness.h"

#include <string>

namespace mq::e2e {

std::string SourceDir() { return MQ_SOURCE_DIR; }
std::string ProviderDir() { return MQ_PROVIDER_DIR; }
std::string FakePanelBin() { return MQ_FAKE_PANEL_BIN; }

}  // namespace mq::e2e
