#pragma once

#include <cstdint>

namespace CPCHAI
{

class CIndexList;
class CSelectorItemList;

// Who tells the inputs that a value list changed (the device manager).
// Called with the API lock held.
class IValueListListener
{
public:
    virtual void IndexListChanged (CIndexList* list) = 0;
    virtual void SelectorItemListChanged (CSelectorItemList* list, std::uint16_t size) = 0;

protected:
    virtual ~IValueListListener() = default;
};

} // namespace CPCHAI
