#pragma once

// Names one of the four catalogue facets, to leave its test out of a match.
enum class CatalogFacetKind { library, signing, train, released };
