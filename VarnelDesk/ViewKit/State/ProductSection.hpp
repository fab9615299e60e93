#pragma once
#include <QString>
#include <array>
#include <optional>

// The main window's pages, in sidebar order.
enum class ProductSection { overview, mappings, activity, settings };

inline constexpr std::array<ProductSection, 4> allProductSections{ProductSection::overview, ProductSection::mappings,
                                                                  ProductSection::activity, ProductSection::settings};

// The page's title, which is also its stored form.
QString title(ProductSection section);
// The section whose title is `text`; none for any other text.
std::optional<ProductSection> productSectionFromTitle(const QString& text);
// The freedesktop icon name of the section's sidebar symbol.
QString symbolName(ProductSection section);
