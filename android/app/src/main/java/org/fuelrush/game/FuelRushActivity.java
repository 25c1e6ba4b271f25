package org.fuelrush.game;

import org.libsdl.app.SDLActivity;

/** The game's activity: SDL's, loading the game's native library. */
public class FuelRushActivity extends SDLActivity {
    @Override
    protected String[] getLibraries() {
        return new String[] {"SDL2", "openal", "main"};
    }
}
