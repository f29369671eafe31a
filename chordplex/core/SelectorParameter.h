#pragma once

#include "chordplex/core/Parameter.h"

namespace CPCHAI
{

class CSelectorItemList;

// A choice from a selector item list, which the parameter holds for its
// lifetime. A message picks the item by value, by a relative step or, when
// proportional, by its position in the list.
class CSelectorParameter : public CParameter
{
public:
    // Null without a selector item list of this CHAI.
    static CSelectorParameter* Create (CInput& input, const char* name, std::uint16_t number, CPNS::IIndexList* indexes,
                                       CPNS::ISelectorItemList* items, std::uint16_t attribute1,
                                       std::uint16_t attribute2, std::uint16_t attribute3);
    ~CSelectorParameter() override;

    CPNS::ISelectorItemList* GetSelectorItemList() override;
    void Receive (CBaseAppMessage& message) override;
    std::uint32_t RefreshCurrentSelectorValue (std::uint16_t index, std::uint16_t value,
                                               std::uint16_t attributes) override;

private:
    CSelectorParameter (CInput& input, const char* name, std::uint16_t number, CPNS::IIndexList* indexes,
                        CSelectorItemList& items, std::uint16_t attribute1, std::uint16_t attribute2,
                        std::uint16_t attribute3);

    CSelectorItemList& m_Items;
};

} // namespace CPCHAI
