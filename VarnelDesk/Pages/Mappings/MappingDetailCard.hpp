#pragma once

#include "Engine/MappingRow.hpp"
#include "Runtime/Notice.hpp"
#include "ViewKit/ProductCard.hpp"

#include <optional>

class CopyButton;
class MappingsPageState;
class ProductLabel;
class ScriptSourceView;
class QPushButton;
class QWidget;
class SelectableText;

// The detail of a standard mapping, guided action or script: title, Copy Address and Delete, the address, action,
// application (flat layout only) and status lines, the parameters, and Edit, Test Action and Duplicate.
class MappingDetailCard final : public ProductCard {
    Q_OBJECT

public:
    explicit MappingDetailCard(MappingsPageState& state, QWidget* parent = nullptr);

    void setRow(const MappingRow& row);
    const std::optional<MappingRow>& row() const { return m_row; }

private:
    MappingsPageState& m_state;
    Notice::Subscription m_layoutChanges;
    std::optional<MappingRow> m_row;
    SelectableText* m_title;
    CopyButton* m_copy;
    SelectableText* m_address;
    ProductLabel* m_action;
    ProductLabel* m_applicationLabel;
    ProductLabel* m_application;
    ProductLabel* m_status;
    ProductLabel* m_parametersHeading;
    SelectableText* m_parameters;
    ScriptSourceView* m_source;
    QPushButton* m_duplicate;
    ProductLabel* m_duplicateRefusal;
};
