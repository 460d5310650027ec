#pragma once

#include "generator/detail/ParamSet.h"
#include "generator/detail/Profiles.h"
#include "generator/detail/Rand.h"

#include <functional>
#include <map>
#include <string>
#include <utility>

namespace tx::gen
{
// A filled parameter set and the category it belongs to.
using BuildResult = std::pair<P, std::string>;

// Makes one sound of a type: draws its values in a fixed order, then writes its recipe.
using Builder = std::function<BuildResult(Rand&, const Profile&)>;

struct SoundType
{
    Builder builder;
    std::string role;   // the category the builder returns
};

// The 23 sound types by name, iterated in byte-wise name order.
const std::map<std::string, SoundType>& soundTypes();
} // namespace tx::gen
