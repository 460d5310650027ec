#pragma once

#include "params/ParamSpec.h"

#include <string>
#include <unordered_map>
#include <vector>

// The instrument's parameter table and the lookups built from it. Every table here is
// built once by its first caller and is read-only afterwards, so any thread may read it.

// The 331 descriptors in index order (see params/Limits.h for the index layout).
std::vector<ParamSpec> buildParamSpecs();
const std::vector<ParamSpec>& paramSpecs();

// Id to index; paramIndex returns -1 for an id that is not in the table (case-sensitive).
std::unordered_map<std::string, int> buildParamIndexMap(const std::vector<ParamSpec>& specs);
int paramIndex(const std::string& id);

// Modulation destination choice index to parameter index: entry 0 (the choice "none")
// is -1, entries 1..98 are the modulatable parameters in table order.
std::vector<int> collectModDestinations();
const std::vector<int>& modDestinations();

// Builds every process-wide parameter table (descriptors, id map, destination map).
// The engine and the processor call it before the first audio block, so the audio
// thread never pays for, or allocates during, a first use.
void warmParamTables();

// Shared choice lists, built fresh on each call (used while the table is built).
std::vector<ParamSpec::Choice> routeChoices();
std::vector<ParamSpec::Choice> tempoDivisionChoices();

// Effect identity by rack index 0..11. fxId, fxDisplayName and fxParamOffset do no range
// check; fxIndex returns -1 for an unknown id. The effect's "on" switch is parameter
// tx::kFxParamBase + fxParamOffset(rackIndex).
int fxIndex(const std::string& id);
const char* fxId(int rackIndex);
const char* fxDisplayName(int rackIndex);
int fxParamOffset(int rackIndex);
