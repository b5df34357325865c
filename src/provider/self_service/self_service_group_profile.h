// The two self-service links of a user, a group and a profile (the hourly
// and the resource group profiles). They are built alike; GroupProfileKind
// holds every difference between them, one row per type in its own file.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "framework/resource.h"

namespace mq::provider {

struct GroupProfileIDs {
  int64_t user;
  int64_t group;
  int64_t profile;
};

struct GroupProfileKind {
  const char* typeSuffix;
  const char* description;
  const char* idDescription;
  const char* groupDescription;
  const char* profileDescription;
  const char* path;  // create path; the delete path appends /<user>/<group>/<profile>
  char idSeparator;
  const char* createSummary;
  std::string (*createDetail)(const GroupProfileIDs&, const std::string& error);
  const char* deleteSummary;
  std::string (*deleteDetail)(const GroupProfileIDs&, const std::string& error);
  bool deleteToleratesNotFound;  // a link already gone counts as deleted
  bool validatesIDs;             // the three "must be a positive integer" checks
  // Update stores the plan, or leaves the prior state. Every attribute forces
  // replacement, so both end in the same state.
  bool updateStoresPlan;
};

std::unique_ptr<tf::Resource> NewGroupProfileResource(const GroupProfileKind& kind);

}  // namespace mq::provider
