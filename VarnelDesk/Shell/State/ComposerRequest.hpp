#pragma once
#include "Engine/MappingRow.hpp"
#include <QString>
#include <QUuid>
#include <optional>

// A page's request for the mapping composer sheet. Every request has a fresh id, so each one presents the sheet anew.
struct ComposerRequest {
    QUuid id = QUuid::createUuid();
    // The mapping to edit; none for a new one.
    std::optional<MappingRow> mapping;
    // The application a new mapping starts with.
    std::optional<QString> bundleID;
    bool creatingSequence = false;

    static ComposerRequest edit(MappingRow row) {
        ComposerRequest request;
        request.mapping = std::move(row);
        return request;
    }
    static ComposerRequest newMapping(std::optional<QString> bundleID = std::nullopt) {
        ComposerRequest request;
        request.bundleID = std::move(bundleID);
        return request;
    }
    static ComposerRequest newSequence() {
        ComposerRequest request;
        request.creatingSequence = true;
        return request;
    }
};
