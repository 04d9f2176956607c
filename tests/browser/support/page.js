// Page side of the browser tests: loads a world into X_ITE and gives the test
// plain-value access to nodes and fields. A node path is "L12" (a DEF'd node of
// the world, a PROTO instance included), "L12/TR" (a node DEF'd in the body
// of that instance, and so on down) or "L12/SC/@clip" (the node an SFNode
// field of the node before holds).
"use strict";

window.brushlight = (() => {
    const canvas = document.querySelector("x3d-canvas");
    const browser = X3D.getBrowser(canvas);

    // Plain JSON-able form of a field value: numbers, booleans and strings as
    // they are, vectors, rotations and colours as arrays, MF values as arrays.
    function plain(value) {
        if (value === null || value === undefined || typeof value !== "object")
            return value;
        if (value instanceof X3D.SFNode)
            return value.getNodeName ? value.getNodeName() : "node";
        if (typeof value.length === "number" && typeof value[Symbol.iterator] === "function")
            return Array.from(value, plain);
        for (const keys of [["x", "y", "z", "angle"], ["x", "y", "z", "w"], ["x", "y", "z"], ["x", "y"], ["r", "g", "b"]]) {
            if (keys.every(k => typeof value[k] === "number"))
                return keys.map(k => value[k]);
        }
        return String(value);
    }

    const recordings = new Map();

    function sfNode(path) {
        const parts = path.split("/");
        let node = browser.currentScene.getNamedNode(parts[0]);
        for (const part of parts.slice(1))
            node = part.startsWith("@") ? node.getValue().getField(part.slice(1))
                                        : node.getValue().getBody().getNamedNode(part);
        return node;
    }

    function field(path, name) {
        const node = sfNode(path);
        const f = node.getValue().getField(name);
        if (!f)
            throw new Error(`node ${path} has no field ${name}`);
        return f;
    }

    // A value for field f from its plain form.
    function typed(f, value) {
        const type = X3D.X3DConstants;
        switch (f.getType()) {
            case type.SFVec3f: return new X3D.SFVec3f(...value);
            case type.SFVec2f: return new X3D.SFVec2f(...value);
            case type.SFRotation: return new X3D.SFRotation(...value);
            case type.SFColor: return new X3D.SFColor(...value);
            case type.MFString: return new X3D.MFString(...value);
            default: return value;
        }
    }

    return {
        async load(url) {
            await browser.loadURL(new X3D.MFString(url));
            const deadline = Date.now() + 60000;
            while (browser.getLoadingObjects().size > 0) {
                if (Date.now() > deadline)
                    throw new Error("world still loading after 60 s");
                await new Promise(r => setTimeout(r, 50));
            }
        },
        now() {
            return Date.now() / 1000;
        },
        has(path) {
            try {
                return !!sfNode(path);
            } catch (e) {
                return false;
            }
        },
        // DEF names of the world's nodes of a type (a PROTO's name for its
        // instances), in the order of the file.
        named(typeName) {
            return Array.from(browser.currentScene.getNamedNodes())
                .filter(node => node.getNodeTypeName() === typeName)
                .map(node => node.getNodeName());
        },
        typeName(path) {
            return sfNode(path).getNodeTypeName();
        },
        get(path, name) {
            return plain(field(path, name).valueOf());
        },
        set(path, name, value) {
            const f = field(path, name);
            f.setValue(typed(f, value));
        },
        // Keeps every value a field takes from now on, so a state that lasts a
        // single frame (a mover turning at the end of its way) cannot slip
        // between two polls.
        record(path, name) {
            const values = [];
            const f = field(path, name);
            f.addFieldCallback("brushlight-record", () => values.push(plain(f.valueOf())));
            recordings.set(`${path}.${name}`, values);
        },
        recorded(path, name) {
            return recordings.get(`${path}.${name}`) || [];
        },
        // Adds a Viewpoint named name to the world's root nodes (not bound).
        addViewpoint(name, position, orientation) {
            const scene = browser.currentScene;
            const vp = scene.createNode("Viewpoint");
            vp.position = new X3D.SFVec3f(...position);
            if (orientation)
                vp.orientation = new X3D.SFRotation(...orientation);
            vp.description = name;
            scene.addNamedNode(name, vp);
            scene.rootNodes.push(vp);
        },
        // Binds a NavigationInfo without gravity, so a bound viewpoint stays where it is put.
        holdViewer() {
            const scene = browser.currentScene;
            const nav = scene.createNode("NavigationInfo");
            nav.type = new X3D.MFString("EXAMINE", "ANY");
            nav.headlight = true;
            scene.rootNodes.push(nav);
            nav.set_bind = true;
        },
    };
})();
