// Runs in the page's own world of every frame, before the page's scripts: gives each
// <object> element of the page applet's class the applet's two methods, as a page that
// embeds the applet expects them. A call is checked here and handed to bandhost's
// script in its own world (applet_bridge.js) with a window message; that script checks
// it again, since any page script can post such a message.
(function () {
    'use strict';
    if (typeof HTMLObjectElement === 'undefined' || window.__bandhostAppletMethods) {
        return;
    }
    const kClassId = 'clsid:ae6d587f-aa1d-462a-bb67-adf36b479e84';
    const kTag = 'bandhost.applet';
    // The applet handles 10,239 characters; far longer arguments are refused here rather
    // than copied between processes.
    const kMaxArgumentLength = 65536;
    const post = window.postMessage.bind(window);
    const getAttribute = Element.prototype.getAttribute;

    function isApplet(element) {
        try {
            const classId = getAttribute.call(element, 'classid');
            return typeof classId === 'string' && classId.trim().toLowerCase() === kClassId;
        } catch (e) {
            return false;
        }
    }

    function textArgument(value, name) {
        if (typeof value !== 'string') {
            throw new TypeError('Type mismatch: ' + name + ' must be a string');
        }
        if (value.length > kMaxArgumentLength) {
            throw new RangeError(name + ' is longer than ' + kMaxArgumentLength + ' characters');
        }
        return value;
    }

    const methods = {
        MessageComposer: function MessageComposer(text, image) {
            if (!isApplet(this)) {
                throw new TypeError('MessageComposer must be called on the applet object');
            }
            if (arguments.length !== 2) {
                throw new TypeError('Wrong number of arguments: MessageComposer(text, image)');
            }
            post({[kTag]: 'MessageComposer', text: textArgument(text, 'text'), image: textArgument(image, 'image')},
                 '*');
        },
        ShowBar: function ShowBar() {
            if (!isApplet(this)) {
                throw new TypeError('ShowBar must be called on the applet object');
            }
            if (arguments.length !== 0) {
                throw new TypeError('Wrong number of arguments: ShowBar()');
            }
            post({[kTag]: 'ShowBar'}, '*');
        },
    };
    for (const name of Object.keys(methods)) {
        Object.defineProperty(HTMLObjectElement.prototype, name, {
            configurable: false,
            enumerable: false,
            get() { return isApplet(this) ? methods[name] : undefined; },
        });
    }
    Object.defineProperty(window, '__bandhostAppletMethods', {value: true});
})();
