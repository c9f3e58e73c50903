#include "game/GameArt.h"

namespace Kesto {

GameArt& Art() {
    static GameArt art;
    return art;
}

}  // namespace Kesto
