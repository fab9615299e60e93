#pragma once

#include "Platform/Presenter.hpp"

#include <QList>

#include <map>

// A presenter in memory: records every request and answers each kind as the test says (success by default).
class FakePresenter final : public Presenter {
public:
    QList<PresenterRequest> requests;
    std::map<PresenterRequest::Kind, QString> refusals;
    bool running = true;

    QCoro::Task<std::optional<QString>> perform(PresenterRequest request) override {
        requests.append(request);
        const auto refusal = refusals.find(request.kind);
        co_return refusal == refusals.end() ? std::nullopt : std::optional<QString>(refusal->second);
    }
    bool isRunning() const override { return running; }
};
