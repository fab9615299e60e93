#pragma once

#include <QString>

#include <array>
#include <optional>

class KeyValueStore;

// The user's colour scheme: follow the desktop, or force dark or light.
enum class ProductAppearance { system, dark, light };

inline constexpr std::array<ProductAppearance, 3> allProductAppearances{
    ProductAppearance::system, ProductAppearance::dark, ProductAppearance::light};

// The user defaults key that stores the choice as its raw value.
inline constexpr const char* productAppearanceKey = "tesmic.appearance";

// "System", "Dark", "Light".
QString rawValue(ProductAppearance appearance);
std::optional<ProductAppearance> productAppearanceFromRawValue(const QString& text);

// The stored choice; System when the key is absent or holds anything else.
ProductAppearance storedAppearance(const KeyValueStore& defaults);
// Stores the choice; answers why it could not be stored, or nothing.
std::optional<QString> storeAppearance(KeyValueStore& defaults, ProductAppearance appearance);
