#pragma once

#include <QString>

#include <functional>

namespace fendral::services {

// Where the sign-in refresh token is kept between runs. Every operation is asynchronous:
// its completion (which may be empty) is called once, later, on the caller's thread.
// A write requested while a deletion runs is issued after that deletion, so a quick
// sign-out followed by a sign-in cannot lose the new token.
class IRefreshTokenStore {
public:
    using WriteDone = std::function<void(bool ok)>;
    using ReadDone = std::function<void(bool ok, const QString& token)>;

    virtual ~IRefreshTokenStore() = default;

    virtual void storeRefreshToken(const QString& token, WriteDone done) = 0;
    // (false, empty) when nothing is stored or the store cannot be read.
    virtual void readRefreshToken(ReadDone done) = 0;
    // Deleting an entry that does not exist counts as success.
    virtual void clearRefreshToken(WriteDone done) = 0;
};

} // namespace fendral::services
