import "./lib-Zz9_-yXw.js"; console.log("shell");
