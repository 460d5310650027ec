#pragma once

#include "generator/detail/ParamSet.h"
#include "generator/detail/Profiles.h"
#include "generator/detail/Rand.h"

#include <string>

namespace tx::gen
{
// Colours a built sound with its genre: scales reverb and delay by the genre's space,
// darkens the reverb, and by chance adds effects, a sub, a warp and noise. It draws from
// the same source as the builder, right after it.
void applyGenreFlavour(Rand& rand, const Profile& profile, P& p, const std::string& category);
} // namespace tx::gen
