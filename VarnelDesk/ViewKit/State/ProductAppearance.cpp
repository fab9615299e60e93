#include "ViewKit/State/ProductAppearance.hpp"

#include "Platform/KeyValueStore.hpp"

QString rawValue(ProductAppearance appearance) {
    switch (appearance) {
    case ProductAppearance::system:
        return QStringLiteral("System");
    case ProductAppearance::dark:
        return QStringLiteral("Dark");
    case ProductAppearance::light:
        return QStringLiteral("Light");
    }
    return {};
}

std::optional<ProductAppearance> productAppearanceFromRawValue(const QString& text) {
    for (ProductAppearance appearance : allProductAppearances)
        if (rawValue(appearance) == text)
            return appearance;
    return std::nullopt;
}

ProductAppearance storedAppearance(const KeyValueStore& defaults) {
    const auto stored = defaults.value(QString::fromLatin1(productAppearanceKey));
    if (!stored || stored->typeId() != QMetaType::QString)
        return ProductAppearance::system;
    return productAppearanceFromRawValue(stored->toString()).value_or(ProductAppearance::system);
}

std::optional<QString> storeAppearance(KeyValueStore& defaults, ProductAppearance appearance) {
    return defaults.setValue(QString::fromLatin1(productAppearanceKey), rawValue(appearance));
}
