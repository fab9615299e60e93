// Keeps the engine library non-empty while its folders are still filling up.
namespace VarnelDesk {
const char* version() { return "1.0.0"; }
} // namespace VarnelDesk
