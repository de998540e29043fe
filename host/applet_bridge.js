// Runs in bandhost's own world of every frame, after qwebchannel.js: takes the calls
// that applet_page.js posts in this frame and hands them to bandhost with this frame's
// origin. Page scripts cannot reach this world, so neither the origin nor the channel
// is theirs to change. In the top document it also tells bandhost when a frame's
// document completes, so that a frame loaded after its page is handed to the bands too.
(function () {
    'use strict';
    const kClassId = 'clsid:ae6d587f-aa1d-462a-bb67-adf36b479e84';
    const kTag = 'bandhost.applet';
    const kMaxArgumentLength = 65536;
    // Calls made before the channel is up wait, up to a few.
    const kMaxWaiting = 16;
    if (typeof qt === 'undefined' || !qt.webChannelTransport) {
        return;
    }
    let host = null;
    const waiting = [];

    function pageHasApplet() {
        for (const element of document.getElementsByTagName('object')) {
            const classId = element.getAttribute('classid');
            if (typeof classId === 'string' && classId.trim().toLowerCase() === kClassId) {
                return true;
            }
        }
        return false;
    }

    function isText(value) {
        return typeof value === 'string' && value.length <= kMaxArgumentLength;
    }

    function send(call) {
        host.invoke(location.origin, call.method, call.arguments);
    }

    window.addEventListener('message', function (event) {
        const data = event.data;
        // Only this frame's own calls; a message of another frame is not a call.
        if (event.source !== window || data === null || typeof data !== 'object' || !(kTag in data)) {
            return;
        }
        let call = null;
        if (data[kTag] === 'MessageComposer' && isText(data.text) && isText(data.image)) {
            call = {method: 'MessageComposer', arguments: [data.text, data.image]};
        } else if (data[kTag] === 'ShowBar') {
            call = {method: 'ShowBar', arguments: []};
        }
        if (call === null || !pageHasApplet()) {
            return;
        }
        if (host !== null) {
            send(call);
        } else if (waiting.length < kMaxWaiting) {
            waiting.push(call);
        }
    });

    new QWebChannel(qt.webChannelTransport, function (channel) {
        // A frame's load event reaches its element in the page around it: the top
        // document tells bandhost of every frame of it that completes.
        const frames = channel.objects.bandhostFrames || null;
        if (frames !== null && window === window.top) {
            document.addEventListener('load', function (event) {
                const target = event.target;
                if (target instanceof HTMLIFrameElement || target instanceof HTMLFrameElement) {
                    frames.frameComplete();
                }
            }, true);
        }
        host = channel.objects.bandhostApplet || null;
        if (host === null) {
            return;
        }
        for (const call of waiting.splice(0)) {
            send(call);
        }
    });
})();
