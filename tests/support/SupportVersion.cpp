// Keeps the support library non-empty before the first helper lands.
namespace TestSupport {
const char* version() { return "1"; }
} // namespace TestSupport
