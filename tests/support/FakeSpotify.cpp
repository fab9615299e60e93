#include "support/FakeSpotify.hpp"

#include "Platform/Platform.hpp"
#include "Platform/Sleep.hpp"
#include "VarnelCore/Mappings.hpp"

class FakeSpotifyTransport final : public SpotifyTransport {
public:
    explicit FakeSpotifyTransport(FakeSpotify& player) : m_player(player) {}

    QCoro::Task<qint32> prepare(CancellationToken quitting) override {
        co_await answer(FakeSpotify::Kind::prepare, 0, std::nullopt);
        std::chrono::milliseconds launch{};
        {
            std::lock_guard lock(m_player.m_mutex);
            launch = m_player.launchTime;
        }
        if (launch.count() > 0 && co_await sleepFor(launch, std::move(quitting)) == SleepResult::cancelled)
            throw InvalidSettings(quittingText);
        std::lock_guard lock(m_player.m_mutex);
        co_return m_player.pid;
    }
    QCoro::Task<bool> isPlaying(qint32 pid) override {
        co_await answer(FakeSpotify::Kind::isPlaying, 0, pid);
        co_return m_player.isPlaying();
    }
    QCoro::Task<int> volume(qint32 pid) override {
        co_await answer(FakeSpotify::Kind::volume, 0, pid);
        std::lock_guard lock(m_player.m_mutex);
        co_return m_player.volume;
    }
    QCoro::Task<> setVolume(int volume, qint32 pid) override {
        co_await answer(FakeSpotify::Kind::setVolume, volume, pid);
        std::lock_guard lock(m_player.m_mutex);
        if (!m_player.ignoresVolume)
            m_player.volume = m_player.storedVolume(volume);
    }
    QCoro::Task<> setPlaying(bool playing, qint32 pid) override {
        co_await answer(FakeSpotify::Kind::setPlaying, playing ? 1 : 0, pid);
        std::lock_guard lock(m_player.m_mutex);
        m_player.applyPlayback(playing);
    }
    QCoro::Task<bool> canSetVolume(qint32) override {
        std::lock_guard lock(m_player.m_mutex);
        co_return !m_player.ignoresVolume;
    }
    QCoro::Task<std::optional<QString>> perform(SpotifyRequest request, std::optional<qint32> pid,
                                                CancellationToken) override {
        co_await answer(FakeSpotify::Kind::perform, int(request.kind), pid);
        co_return std::nullopt;
    }

private:
    QCoro::Task<> answer(FakeSpotify::Kind kind, int value, std::optional<qint32> pid) {
        std::optional<QString> failure;
        std::chrono::milliseconds cost{};
        {
            std::lock_guard lock(m_player.m_mutex);
            failure = m_player.arrive(kind, value);
            cost = m_player.eventCost;
            if (!failure && pid && *pid != m_player.pid)
                failure = QStringLiteral("Spotify is not running.");
        }
        if (cost.count() > 0)
            co_await sleepFor(cost);
        if (failure)
            throw InvalidSettings(*failure);
    }

    FakeSpotify& m_player;
};

std::shared_ptr<SpotifyTransport> FakeSpotify::transport() {
    return std::make_shared<FakeSpotifyTransport>(*this);
}

std::optional<QString> FakeSpotify::arrive(Kind kind, int value) {
    const Call call{kind, value, platform().clock().now()};
    m_calls.push_back(call);
    return failure ? failure(call) : std::nullopt;
}

void FakeSpotify::applyPlayback(bool playing) {
    if (ignoresPlayback)
        return;
    const State next = playing ? State::playing : State::paused;
    if (stateDelay.count() == 0) {
        state = next;
        m_nextState.reset();
        return;
    }
    m_nextState = next;
    m_nextStateAt = platform().clock().now() + stateDelay;
}

void FakeSpotify::settleState() {
    if (m_nextState && platform().clock().now() >= m_nextStateAt) {
        state = *m_nextState;
        m_nextState.reset();
    }
}

bool FakeSpotify::isPlaying() {
    std::lock_guard lock(m_mutex);
    settleState();
    return state == State::playing;
}

std::vector<FakeSpotify::Call> FakeSpotify::calls() const {
    std::lock_guard lock(m_mutex);
    return m_calls;
}

std::vector<int> FakeSpotify::volumesSet() const {
    std::lock_guard lock(m_mutex);
    std::vector<int> volumes;
    for (const auto& call : m_calls) {
        if (call.kind == Kind::setVolume)
            volumes.push_back(call.value);
    }
    return volumes;
}

int FakeSpotify::count(Kind kind) const {
    std::lock_guard lock(m_mutex);
    return int(std::count_if(m_calls.begin(), m_calls.end(), [kind](const Call& call) { return call.kind == kind; }));
}

void FakeSpotify::clearCalls() {
    std::lock_guard lock(m_mutex);
    m_calls.clear();
}
