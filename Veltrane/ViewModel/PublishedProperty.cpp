/*
 * Expands the row table twice, into a switch from enumerator to name and into the list of
 * enumerators.
 */
#include "ViewModel/PublishedProperty.h"

const char* publishedPropertyName(PublishedProperty property)
{
    switch (property) {
#define VELTRANE_PUBLISHED_NAME(Type, name, Name, initial)                                                             \
    case PublishedProperty::name: return #name;
        VELTRANE_PUBLISHED_PROPERTIES(VELTRANE_PUBLISHED_NAME)
#undef VELTRANE_PUBLISHED_NAME
    }
    // Reached only by a value that matches no enumerator, such as one cast from an integer.
    return "";
}

QList<PublishedProperty> allPublishedProperties()
{
    return {
#define VELTRANE_PUBLISHED_LIST(Type, name, Name, initial) PublishedProperty::name,
        VELTRANE_PUBLISHED_PROPERTIES(VELTRANE_PUBLISHED_LIST)
#undef VELTRANE_PUBLISHED_LIST
    };
}
