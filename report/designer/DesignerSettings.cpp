/*
 * Keeps one settings instance for the whole program and looks up paper sizes in a small table.
 */
#include "DesignerSettings.h"

namespace {

// The static is built on first use, so callers need no start-up order.
TDesignerSettings& Current()
{
    static TDesignerSettings settings;
    return settings;
}

} // namespace

const TDesignerSettings& CurrentDesignerSettings()
{
    return Current();
}

void SetCurrentDesignerSettings(const TDesignerSettings& settings)
{
    Current() = settings;
}

bool PaperSizeOf(int code, double& widthMm, double& heightMm)
{
    struct Paper { int Code; double W, H; };
    static constexpr Paper papers[] = {
        {1, 215.9, 279.4}, {5, 215.9, 355.6}, {8, 297, 420}, {9, 210, 297}, {11, 148, 210},
    };
    for (const auto& p : papers)
        if (p.Code == code) {
            widthMm = p.W;
            heightMm = p.H;
            return true;
        }
    // An unknown code leaves both output sizes untouched.
    return false;
}
