/*
 * Defines a handler on ModeHandler, which must be complete before this point; the namespace keeps
 * it apart from tools::SculptHandler.
 */
namespace fendral::viewport {

class SculptHandler;

class SculptHandler
    : public ModeHandler {
public:
    struct Config {
        int radius = 0;
    };
};

} // namespace fendral::viewport
