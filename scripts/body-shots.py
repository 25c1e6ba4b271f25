#!/usr/bin/env python3
"""Pictures of the five vehicle bodies and their tyre marks, taken with the real game binary.

    scripts/body-shots.py [--build build] [--out body-shots] [--only NAME-PREFIX] [-j 2]

For each vehicle (0 hatchback, 1 coupe, 2 pickup, 3 off-roader, 4 hover car):
  chase-clean-N    on the proving ground's straight, from the chase camera turned to the front corner
  chase-crash-N    the same after driving into a concrete wall at full throttle (about 20-30 m/s),
                   backed off a few metres
  chase-rear-N     the same crash, from the chase camera's usual place behind the car
  garage-N         the garage, with that vehicle on the turntable
  garage-crash-N   under the garage's lights after the same crash
and tyre marks from a handbrake slide, with the camera turned to look back along them:
  marks-asphalt    the hatchback on the straight's asphalt
  marks-dirt       the hatchback on a dirt stretch laid on the same straight

The scenes are built from assets/scenes/ProvingGround.json and VehicleSelection.json in a temporary
folder; nothing in the repository is changed.
"""
import argparse
import concurrent.futures
import copy
import json
import os
import shutil
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
NAMES = ["hatchback", "coupe", "pickup", "offroader", "hover"]


def load(name):
    with open(os.path.join(ROOT, "assets", "scenes", name)) as f:
        return json.load(f)


def cube(oid, name, parent, pos, scale, color, layer=None, collider=True):
    o = {"id": oid, "name": name, "position": pos, "scale": scale,
         "components": [{"type": "MeshFilter", "mesh": "cube"},
                        {"type": "MeshRenderer", "material": {"color": color}}]}
    if parent:
        o["parent"] = parent
    if layer:
        o["layer"] = layer
    if collider:
        o["components"].append({"type": "BoxCollider"})
    return o


def chase_camera(objects):
    """The chase camera turns with the Yaw and Pitch axes (the input scripts set them)."""
    for o in objects:
        if o["id"] == "camera":
            o["components"].append({"type": "BasicCameraInput", "xInputAxis": "Yaw", "yInputAxis": "Pitch"})


def proving_ground(dirt=False, wall=True):
    """The proving ground without AI cars or the touch pedals; a concrete wall across the straight, or
    a dirt stretch laid on it."""
    scene = load("ProvingGround.json")
    keep = []
    dropped = {"canvas"}
    for o in scene["objects"]:
        if o["id"] in dropped or o.get("parent") in dropped:
            dropped.add(o["id"])
            continue
        keep.append(o)
    for o in keep:
        for c in o["components"]:
            if c["type"] == "VehicleSpawner":
                c["aiTemplates"], c["aiSpawnPoints"] = [], []
            if c["type"] == "TrackBuilder" and dirt:
                c["sections"] = [{"start": 0.02, "end": 0.09, "surfaceType": 2,
                                  "material": {"color": [0.6, 0.47, 0.31, 1]}}]
    if wall:
        keep.append(cube("crashWall", "Crash Wall", None, [0, 1, -45], [12, 2, 1],
                         [0.72, 0.7, 0.66, 1], layer="Obstacle"))
    chase_camera(keep)
    scene["objects"] = keep
    return scene


def showroom():
    """The garage's floor, walls and lights round a long concrete floor with a wall at its end."""
    garage = load("VehicleSelection.json")
    pg = load("ProvingGround.json")
    objects = [o for o in pg["objects"] if o["id"] == "global"]
    for o in garage["objects"]:
        if o["id"] in ("sun", "render", "lamp0", "lamp1", "lamp2", "lamp3"):
            objects.append(copy.deepcopy(o))
    for o in objects:
        if o["id"] == "render":
            for c in o["components"]:
                c["fogStartDistance"], c["fogEndDistance"] = 30, 90
    objects.append(cube("floor", "Showroom Floor", None, [0, -0.5, -20], [30, 1, 70],
                        [0.36, 0.38, 0.44, 1]))
    objects.append(cube("wall", "Back Wall", None, [0, 2, 12], [40, 4, 1], [0.2, 0.22, 0.28, 1],
                        layer="Obstacle"))
    objects.append({"id": "spawn", "name": "Player Spawn", "position": [0, 0.6, -40], "components": []})
    objects.append({"id": "camera", "name": "Main Camera", "position": [0, 2, -48], "components": [
        {"type": "Camera", "fieldOfView": 45, "nearClipPlane": 0.3, "farClipPlane": 120,
         "backgroundColor": [0.1, 0.11, 0.15, 1]},
        {"type": "CameraControl", "height": 1.2, "distance": 6.5, "stayFlat": True, "castMask": ["Obstacle"]}]})
    objects.append({"id": "spawner", "name": "Vehicle Spawner", "components": [
        {"type": "VehicleSpawner", "templates": ["Hatchback", "Coupe", "Pickup", "Offroader", "Hover"],
         "spawnPoint": {"ref": "spawn"}, "cameraControl": {"ref": "camera"}}]})
    chase_camera(objects)
    return {"format": 1, "objects": objects}


def events(*evs):
    return {"events": [dict(time=t, **e) for t, e in evs]}


FRONT_CORNER = [(0.2, {"axis": "Yaw", "value": 0.75}), (0.2, {"axis": "Pitch", "value": -0.65})]


def crash_input(turn):
    """Full throttle into the wall, then back off a few metres; `turn` looks at the front corner."""
    evs = [(0.5, {"keyDown": "up"}), (7.0, {"keyUp": "up"}), (8.0, {"keyDown": "down"}),
           (8.7, {"keyUp": "down"})]
    if turn:
        evs += [(9.5, e) for _, e in FRONT_CORNER]
    return events(*evs)


def slide_input(start, yaw=0.25, pitch=-1.0):
    """Speed up, then a handbrake slide with full lock; the camera turns to look back along the marks."""
    return events((0.5, {"keyDown": "up"}), (start, {"keyDown": "space"}), (start, {"keyDown": "left"}),
                  (start + 0.2, {"keyUp": "up"}), (start + 1.6, {"keyUp": "left"}),
                  (start + 0.4, {"axis": "Pitch", "value": pitch}), (start + 0.4, {"axis": "Yaw", "value": yaw}))


def shots():
    """(name, scene, input script, seconds, extra arguments)"""
    out = []
    for i, n in enumerate(NAMES):
        v = ["--set", f"VehicleIndex={i}"]
        clean = events((0.5, {"keyDown": "up"}), (1.6, {"keyUp": "up"}), *FRONT_CORNER)
        out.append((f"chase-clean-{i}-{n}", "pg", clean, 4.5, v))
        out.append((f"chase-crash-{i}-{n}", "pg", crash_input(True), 12, v))
        out.append((f"chase-rear-{i}-{n}", "pg", crash_input(False), 11, v))
        out.append((f"garage-{i}-{n}", "garage", events(*[(1.0 + 0.4 * k, {"click": "Next"}) for k in range(i)]),
                    1.5 + 0.4 * i + 1.5, []))
        out.append((f"garage-crash-{i}-{n}", "showroom", crash_input(True), 12, v))
    out.append(("marks-asphalt", "pgopen", slide_input(4.0), 7.5, ["--set", "VehicleIndex=0"]))
    out.append(("marks-dirt", "pgdirt", slide_input(4.0), 7.5, ["--set", "VehicleIndex=0"]))
    return out


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--build", default=os.path.join(ROOT, "build"))
    ap.add_argument("--out", default="body-shots")
    ap.add_argument("--only", default="")
    ap.add_argument("-j", type=int, default=2)
    args = ap.parse_args()
    game = os.path.join(args.build, "fuelrush")
    os.makedirs(args.out, exist_ok=True)
    tmp = tempfile.mkdtemp(prefix="body-shots-")
    scenes = {"pg": proving_ground(), "pgopen": proving_ground(wall=False),
              "pgdirt": proving_ground(dirt=True, wall=False),
              "showroom": showroom()}
    paths = {"garage": None}
    for k, s in scenes.items():
        paths[k] = os.path.join(tmp, k + ".json")
        with open(paths[k], "w") as f:
            json.dump(s, f)

    def run(shot):
        name, scene, inp, seconds, extra = shot
        script = os.path.join(tmp, name + "-input.json")
        with open(script, "w") as f:
            json.dump(inp, f)
        where = ["--scene", "VehicleSelection"] if scene == "garage" else ["--scene-file", paths[scene]]
        png = os.path.join(args.out, name + ".png")
        cmd = [game, "--headless", *where, "--input", script, "--seconds", str(seconds), "--store", ":memory:",
               "--screenshot", png, *extra]
        r = subprocess.run(cmd, capture_output=True, text=True, cwd=ROOT)
        return name, r.returncode, png, (r.stdout + r.stderr).strip()[-400:]

    todo = [s for s in shots() if s[0].startswith(args.only)]
    failed = 0
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, args.j)) as pool:
        for name, rc, png, text in pool.map(run, todo):
            print(f"{'ok  ' if rc == 0 else 'FAIL'} {png}" + ("" if rc == 0 else f" (exit {rc}) {text}"))
            failed += rc != 0
    shutil.rmtree(tmp, ignore_errors=True)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
