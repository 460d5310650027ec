#pragma once

#include "UiFixture.h"

// The editor fixture with parameters addressed by table index, in their own ranges.
class ParamIndexFixture : public UiFixture
{
protected:
    float raw(int index) const { return processor->rawValues[size_t(index)]->load(); }

    // As the host would set it.
    void setRaw(int index, float v)
    {
        auto* p = processor->paramObjects[size_t(index)];
        p->setValueNotifyingHost(p->convertTo0to1(v));
    }
};
