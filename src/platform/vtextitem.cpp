/*
 * Looks up the text for an id once, on construction; with no look-up registered the text stays
 * empty.
 */
#include "vtextitem.h"

namespace {
VTextItem::StringLookup &Lookup()
{
    static VTextItem::StringLookup lookup;
    return lookup;
}
} // namespace

VTextItem::VTextItem(int stringId)
{
    if (Lookup())
        m_text = Lookup()(stringId);
}

void VTextItem::SetStringLookup(StringLookup lookup)
{
    Lookup() = std::move(lookup);
}
