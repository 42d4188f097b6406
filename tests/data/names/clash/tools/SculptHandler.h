/*
 * Nests Config in its handler, so the name is reached as SculptHandler::Config.
 */
namespace fendral::tools {

class SculptHandler {
public:
    struct Config {
        int radius = 0;
    };
};

} // namespace fendral::tools
