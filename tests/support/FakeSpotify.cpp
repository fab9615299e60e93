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
    QCoro::Task<std::optional<QString>> perform(Action action, Command, std::optional<qint32> pid,
                                                CancellationToken) override {
        co_await answer(FakeSpotify::Kind::perform, int(action), pid);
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

std::function<AppleEventReply(const AppleEventRequest&)> FakeSpotify::responder() {
    return [this](const AppleEventRequest& request) { return respond(request); };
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

AppleEventReply FakeSpotify::respond(const AppleEventRequest& request) {
    std::lock_guard lock(m_mutex);
    if (request.target != pid)
        throw AppleEventError(AppleEvents::applicationNotRunning);
    if (sendStatus && *sendStatus != 0)
        throw AppleEventError(*sendStatus);

    const bool player = request.eventClass == fourCharCode("spfy");
    const bool writes = request.eventID == fourCharCode("setd");
    Kind kind = Kind::setPlaying;
    int value = request.eventID == fourCharCode("Play") ? 1 : 0;
    if (!player) {
        const bool volumeProperty = request.property == fourCharCode("pVol");
        kind = writes ? Kind::setVolume : volumeProperty ? Kind::volume : Kind::isPlaying;
        value = request.data.value_or(0);
    }
    AppleEventReply reply;
    if (const auto text = arrive(kind, value)) {
        reply.errorNumber = -10000;
        reply.errorText = *text;
        return reply;
    }
    reply.errorNumber = replyError;
    reply.errorText = replyErrorText;
    if (replyError && *replyError != 0)
        return reply;

    switch (kind) {
    case Kind::setPlaying:
        applyPlayback(value == 1);
        break;
    case Kind::setVolume:
        if (!ignoresVolume)
            volume = storedVolume(value);
        break;
    case Kind::volume:
        if (!omitsResult)
            reply.result = AppleEventValue{std::nullopt, volume};
        break;
    case Kind::isPlaying: {
        settleState();
        const FourCharCode code = rawState                  ? *rawState
                                  : state == State::playing ? fourCharCode("kPSP")
                                  : state == State::paused  ? fourCharCode("kPSp")
                                                            : fourCharCode("kPSS");
        if (!omitsResult)
            reply.result = AppleEventValue{code, std::nullopt};
        break;
    }
    case Kind::prepare:
    case Kind::perform:
        break;
    }
    return reply;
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
