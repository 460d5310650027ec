#pragma once

#include "UiFixture.h"

#include "ui/Knob.h"

#include <memory>
#include <vector>

// One page of the editor on the fixture's processor, at its size in the main view, with the
// list its knobs register in. The page goes before the processor: its attachments and
// listeners still reach the processor as they go.
template <typename PageType, typename Base = UiFixture>
class PageFixture : public Base
{
protected:
    void SetUp() override
    {
        Base::SetUp();
        page = std::make_unique<PageType>(*this->processor, knobs);
        page->setBounds(0, 0, 1168, 520);
    }

    void TearDown() override
    {
        page.reset();
        Base::TearDown();
    }

    std::vector<ui::Knob*> knobs;
    std::unique_ptr<PageType> page;
};
